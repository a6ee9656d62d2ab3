// The connection keys of the install configuration file.
#include "login/InstallConfig.h"

#include "settings/CM_GVar.h"
#include "util/Scramble.h"

namespace zorn::login {

// Takes a snapshot of the connection settings as key and value pairs for the configuration file.
// The gs_ values are read at the time of the call, so ApplyCustInfoReply has to have filled them
// before. WriteConfigSection writes the pairs in the order of this list.
std::vector<ConfigEntry> ConnectionKeys(const ConfigInputs& inputs) {
  // One key serves all scrambled values, so whatever reads the file needs the same gw_ScrambleKey.
  auto scrambled = [](std::u16string_view text) {
    return util::ScrambleText(text, gw_ScrambleKey);
  };
  // VENDOR and INOUT come from the window and skip the scrambling; FTPPASSIVE is scrambled as a
  // word, not as a number.
  return {
      {u"VENDOR", inputs.vendorCaption},
      {u"DBINIP", scrambled(gs_DbInIp)},
      {u"DBOUTIP", scrambled(gs_DbOutIp)},
      {u"DBNEWIP", scrambled(gs_DbNewIp)},
      {u"DBREALIP", scrambled(gs_DbRealIp)},
      {u"DBINPORT", scrambled(gs_DbInPort)},
      {u"DBOUTPORT", scrambled(gs_DbOutPort)},
      {u"DBNEWPORT", scrambled(gs_DbNewPort)},
      {u"DBINSID", scrambled(gs_DbInSid)},
      {u"DBOUTSID", scrambled(gs_DbOutSid)},
      {u"DBNEWSID", scrambled(gs_DbNewSid)},
      {u"DBUSER", scrambled(gs_DbUser)},
      {u"DBPW", scrambled(gs_DbPw)},
      {u"FTPINIP", scrambled(gs_FtpInIp)},
      {u"FTPOUTIP", scrambled(gs_FtpOutIp)},
      {u"FTPPORT", scrambled(gs_FtpPort)},
      {u"FTPUSER", scrambled(gs_FtpUser)},
      {u"FTPPASS", scrambled(gs_FtpPass)},
      {u"FTPADMIN", scrambled(gs_FtpAdmin)},
      {u"FTPADMINPASS", scrambled(gs_FtpAdminPass)},
      {u"FTPPASSIVE", scrambled(gb_FtpPassive ? u"True" : u"False")},
      {u"WEBINADDR", scrambled(gs_WebInAddr)},
      {u"WEBOUTADDR", scrambled(gs_WebOutAddr)},
      {u"INOUT", inputs.inOutText},
      {u"VENDERCD", scrambled(gs_VendorCd)},
  };
}

}  // namespace zorn::login
