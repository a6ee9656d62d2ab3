// The suite's shared settings: the customer site's connection settings (filled by every
// verification) and the other shared values. Process-wide, read and assigned directly,
// touched only by the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

// Connection settings of the customer's site. Empty until a verification fills them.
extern std::u16string gs_DbInIp;       // database address inside the customer's network
extern std::u16string gs_DbOutIp;      // database address from outside
extern std::u16string gs_DbNewIp;      // second external database entry
extern std::u16string gs_DbRealIp;     // third external database entry
extern std::u16string gs_DbInPort;     // database port inside
extern std::u16string gs_DbOutPort;    // database port from outside
extern std::u16string gs_DbNewPort;    // port of the second external entry
extern std::u16string gs_DbInSid;      // database service names
extern std::u16string gs_DbOutSid;
extern std::u16string gs_DbNewSid;
extern std::u16string gs_DbUser;       // database user and password
extern std::u16string gs_DbPw;
extern std::u16string gs_VendorCd;     // the customer's code
extern std::u16string gs_FtpInIp;      // file server inside / from outside
extern std::u16string gs_FtpOutIp;
extern std::u16string gs_FtpPort;      // file server port, as text
extern std::u16string gs_FtpUser;
extern std::u16string gs_FtpPass;
extern std::u16string gs_FtpAdmin;
extern std::u16string gs_FtpAdminPass;
extern std::u16string gs_WebInAddr;    // the suite's web service inside / from outside
extern std::u16string gs_WebOutAddr;

// Other shared settings.
extern std::u16string gs_RegKey;       // "Software\Tamsel\Erp" under the current user
extern uint16_t gw_ScrambleKey;        // key of the text scrambler (a deployment setting)
extern uint16_t gw_ScrambleMultiplier; // the scrambler's multiplier (a deployment setting)
extern uint16_t gw_ScrambleAddend;     // the scrambler's addend (a deployment setting)
extern bool gb_FtpPassive;             // default of the passive-FTP choice
extern std::u16string gs_ExeDir;       // folder of the installer's executable, trailing "\"
extern std::u16string gs_LogDir;       // folder of the log file; nothing sets it
extern std::u16string gs_LocalIp;      // this PC's IPv4 address, set at every panel click
