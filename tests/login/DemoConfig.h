// The install configuration file expected for the demo service's complete customer "DEMO"
// (key 29517, multiplier 52845, addend 22719), in code page 949.
#pragma once

#include <string>

#include "SettingsGuard.h"

namespace zorn::test {

// The settings a verification of DEMO leaves behind.
inline void SetDemoSettings() {
  gs_DbInIp = u"192.168.10.5";
  gs_DbOutIp = gs_DbNewIp = gs_DbRealIp = u"203.0.113.5";
  gs_DbInPort = u"1521";
  gs_DbOutPort = gs_DbNewPort = u"1522";
  gs_DbInSid = gs_DbOutSid = gs_DbNewSid = u"ZORNDB";
  gs_DbUser = u"zorn_app";
  gs_DbPw = u"Db#Pass1";
  gs_FtpInIp = gs_FtpOutIp = u"127.0.0.1";
  gs_FtpPort = u"21";
  gs_FtpUser = gs_FtpAdmin = u"zornftp";
  gs_FtpPass = gs_FtpAdminPass = u"Ftp#Pass1";
  gs_WebInAddr = u"http://192.168.10.5/zornweb";
  gs_WebOutAddr = u"http://203.0.113.5/zornweb";
  gs_VendorCd = u"T0001";
}

inline constexpr char16_t kDemoVendorCaption[] = u"[T0001/DEMO] 탐셀상사 본점";

// The keys of the section, after its header line.
inline const std::string kDemoConfigKeys =
    "VENDOR=[T0001/DEMO] \xC5\xBD\xBC\xBF\xBB\xF3\xBB\xE7 \xBA\xBB\xC1\xA1\r\n"
    "DBINIP=42A7DAF5D772151E612827F5\r\n"
    "DBOUTIP=41E077027336C42D2CC4EA\r\n"
    "DBNEWIP=41E077027336C42D2CC4EA\r\n"
    "DBREALIP=41E077027336C42D2CC4EA\r\n"
    "DBINPORT=42AB1052\r\n"
    "DBOUTPORT=42AB1051\r\n"
    "DBNEWPORT=42AB1051\r\n"
    "DBINSID=293AA2496856\r\n"
    "DBOUTSID=293AA2496856\r\n"
    "DBNEWSID=293AA2496856\r\n"
    "DBUSER=09C72720257C8618\r\n"
    "DBPW=37DDF27C4632B994\r\n"
    "FTPINIP=42ACC7A3B10A5F68BD\r\n"
    "FTPOUTIP=42ACC7A3B10A5F68BD\r\n"
    "FTPPORT=41E1\r\n"
    "FTPUSER=09C727201CAFD8\r\n"
    "FTPPASS=3557FF7850885FBD38\r\n"
    "FTPADMIN=09C727201CAFD8\r\n"
    "FTPADMINPASS=3557FF7850885FBD38\r\n"
    "FTPPASSIVE=27ABACA3\r\n"
    "WEBINADDR=1B58DBB43AD3B9DF6AE761673923E4AE603B466CF48ABBEFA856F4\r\n"
    "WEBOUTADDR=1B58DBB43AD3B9DCD7D86E12A1A19B4A368303A685D51335F1F5\r\n"
    "INOUT=\xBF\xDC\xBA\xCE\r\n"  // 외부
    "VENDERCD=27E9E78F8F\r\n";

}  // namespace zorn::test
