// os_coscfg.h: the process-wide configuration store (g_poscfg), its key
// table, the environment helpers and the services-arguments block.
//
// A key is a (section, tag) pair of numbers mapped to a text the store does
// not own. Unset or out-of-range keys read as the empty text; numbers are
// texts that callers convert with strtol(..., COsCfg::GetThrowAwayPointer(), 0).
// With a null g_poscfg every key reads as the empty text (callers test it).
#pragma once

#include <cstddef>
#include <cstdio>

#include "os_def.h"

// Log lines of the store's sources name the class's source, "os_coscfg"
// (the users include os_coslog.h).
#define OSLOGCFG(flag, ...) OSLOGAT("os_coscfg", __LINE__, flag, __VA_ARGS__)

// Sections of the main key table.
enum EOSCFGSECTION : unsigned int {
  OS_CFGSECTION_MAIN = 1,            // "dsIdentity"
  OS_CFGSECTION_BRAND = 2,           // "Brand"
  OS_CFGSECTION_SIMULATION = 3,      // "Simulation"
  OS_CFGSECTION_SUPPORTEDSIZES = 4,  // "SupportedSizes"
  OS_CFGSECTION_QVM_ALL = 5,         // "QVM_ALL.DS"
};

// Tags of the main key table (names in s_oscfgtaglookup, os_coscfg_keys.cpp).
enum EOSCFGTAG : unsigned int {
  OS_CFGTAG_HOMEDIRECTORY = 1,
  OS_CFGTAG_HOMENAME = 2,
  OS_CFGTAG_ROOTCOMMONDIRECTORY = 3,
  OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED = 4,
  OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY = 5,
  OS_CFGTAG_ROOTCOMMONDIRECTORYUSER = 6,
  OS_CFGTAG_COMMONDIRECTORY = 7,
  OS_CFGTAG_DESKTOPDIRECTORY = 8,
  OS_CFGTAG_DESKTOPDIRECTORY_SHARED = 9,
  OS_CFGTAG_USERDIRECTORY = 10,
  OS_CFGTAG_DRIVERDIRECTORY = 11,
  OS_CFGTAG_ROOTPATH = 12,
  OS_CFGTAG_ROOTPATHSHARED = 13,
  OS_CFGTAG_ROOTPATHLEGACY = 14,
  OS_CFGTAG_ROOTPATHUSER = 15,
  OS_CFGTAG_LOGDIRECTORY = 16,
  OS_CFGTAG_ROOTMODELDIRECTORY = 17,
  OS_CFGTAG_ROOTMODELDIRECTORYSHARED = 18,
  OS_CFGTAG_ROOTMODELDIRECTORYLEGACY = 19,
  OS_CFGTAG_ROOTMODELDIRECTORYUSER = 20,
  OS_CFGTAG_USERNAMEDIRECTORYLEGACY = 21,
  OS_CFGTAG_USERNAME = 22,
  OS_CFGTAG_DEVICEDIRECTORYSHARED = 23,
  OS_CFGTAG_DEVICEDIRECTORYLEGACY = 24,
  OS_CFGTAG_MODELDIRECTORY = 25,
  OS_CFGTAG_MODELDIRECTORYREAL = 26,
  OS_CFGTAG_MULTIMEDIADIRECTORY = 27,
  OS_CFGTAG_LOCALLOWDIRECTORY = 28,
  OS_CFGTAG_DRIVERNAME = 29,
  OS_CFGTAG_DRIVERPATH = 30,
  OS_CFGTAG_SYSTEMDIRECTORY = 31,
  OS_CFGTAG_TMPDIRECTORY = 32,
  OS_CFGTAG_PRETTYFAMILYNAME = 33,
  OS_CFGTAG_OSNAME = 34,
  OS_CFGTAG_OSPLATFORM = 35,
  OS_CFGTAG_OSVERSION = 36,
  OS_CFGTAG_OSBUILD = 37,
  OS_CFGTAG_DEFAULTLANGUAGE = 38,
  OS_CFGTAG_CONST_INI = 39,
  OS_CFGTAG_CONST_INI_SHARED = 40,
  OS_CFGTAG_QVM_LOG = 41,
  OS_CFGTAG_SETUP001_INI = 42,
  OS_CFGTAG_RAMSCAN_TXT = 43,
  OS_CFGTAG_DEBUG = 44,
  OS_CFGTAG_DEBUG_FILTER = 45,
  OS_CFGTAG_DEBUG_REQUEST = 46,
  OS_CFGTAG_DEBUG_DISPLAYLENGTH = 47,
  OS_CFGTAG_SIMFLATBED = 48,
  OS_CFGTAG_SIMMODEL = 49,
  OS_CFGTAG_SIMULATION = 50,
  OS_CFGTAG_SIMPRINTER = 51,
  OS_CFGTAG_SIMPRINTERHIRES = 52,
  OS_CFGTAG_SIMIASUPPORTED = 53,
  OS_CFGTAG_SIMBACKGROUNDWHITE = 54,
  OS_CFGTAG_SIMADDBORDER = 55,
  OS_CFGTAG_SIMALLOWSMALLERBWRES = 56,
  OS_CFGTAG_VERSION_MAJORNUM = 57,
  OS_CFGTAG_VERSION_MINORNUM = 58,
  OS_CFGTAG_VERSION_PATCHNUM = 59,
  OS_CFGTAG_VERSION_BUILDNUM = 60,
  OS_CFGTAG_VERSION_DAY = 61,
  OS_CFGTAG_VERSION_MONTH = 62,
  OS_CFGTAG_VERSION_YEAR = 63,
  OS_CFGTAG_VERSION_INFO = 64,
  OS_CFGTAG_MANUFACTURER = 65,
  OS_CFGTAG_SCANBRIDGEVERSION = 66,
  OS_CFGTAG_TAPIR_LOGDEBUG = 67,
  OS_CFGTAG_TAPIR_LOGFILTER = 68,
  OS_CFGTAG_TAPIR_LOGFLUSH = 69,
  OS_CFGTAG_TAPIR_LOGPATH = 70,
  OS_CFGTAG_UITIMEOUT = 71,
  OS_CFGTAG_LOGBACKUP = 72,
  OS_CFGTAG_EVENTSSAVED = 73,
  OS_CFGTAG_EVENTSFILENAME = 74,
  OS_CFGTAG_EVENTSLOGPATH = 75,
  OS_CFGTAG_EVENTSRELATIVETIME = 76,
  OS_CFGTAG_FIRMWAREDIRECTORY = 77,
  OS_CFGTAG_FIRMWAREFILENAME = 78,
  OS_CFGTAG_FIXTWBOOL = 79,
  OS_CFGTAG_FORCE_GUI = 80,
  OS_CFGTAG_FORCE_GUIMODAL = 81,
  OS_CFGTAG_FORCE_GUISOCKETS = 82,
  OS_CFGTAG_FORCE_IMAGECACHEMEMORY = 83,
  OS_CFGTAG_FORCE_IMAGECACHESIZE = 84,
  OS_CFGTAG_FORCE_INQUIRYPRODUCT = 85,
  OS_CFGTAG_FORCE_INQUIRYVENDOR = 86,
  OS_CFGTAG_MAGIC = 87,
  OS_CFGTAG_OLDPOLARITY = 88,
  OS_CFGTAG_ORIENTATION = 89,
  OS_CFGTAG_UNDEFINEDIMAGESIZE = 90,
  OS_CFGTAG_FORCE_ACCESS = 91,
  OS_CFGTAG_FORCE_ALLOWCRASH = 92,
  OS_CFGTAG_FORCE_ALLOWREARONLY = 93,
  OS_CFGTAG_FORCE_AUTOSCANTRUE = 94,
  OS_CFGTAG_FORCE_BARCODESUBCOMMANDOFF = 95,
  OS_CFGTAG_FORCE_BITMAPWIDTH = 96,
  OS_CFGTAG_FORCE_BUTTONEVENTGRACEPERIOD = 97,
  OS_CFGTAG_FORCE_COMPRESSION = 98,
  OS_CFGTAG_FORCE_CREATEBITMAP = 99,
  OS_CFGTAG_FORCE_DELAYADFFORFLATBED = 100,
  OS_CFGTAG_FORCE_DESKTOP = 101,
  OS_CFGTAG_FORCE_DEVICEFILENAME = 102,
  OS_CFGTAG_FORCE_DEVICESELECT = 103,
  OS_CFGTAG_FORCE_DISCONNECTPASS = 104,
  OS_CFGTAG_FORCE_DISPLAYWARMUPPROGRESS = 105,
  OS_CFGTAG_FORCE_DOWNLOADCALLBACKS = 106,
  OS_CFGTAG_FORCE_FEEDERLOADED = 107,
  OS_CFGTAG_FORCE_FILECHUNKSIZE = 108,
  OS_CFGTAG_FORCE_FILECREATIONMASK = 109,
  OS_CFGTAG_FORCE_FILEFLAGSESSIONAWARE = 110,
  OS_CFGTAG_FORCE_TAPIRCALL = 111,
  OS_CFGTAG_FORCE_TAPIROFF = 112,
  OS_CFGTAG_FORCE_HTTPEVENTADDHOSTNAME = 113,
  OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTFILTERSET = 114,
  OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTGETEVENT = 115,
  OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTPOSTCOOLDOWN = 116,
  OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTSETTLING = 117,
  OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTWAITING = 118,
  OS_CFGTAG_FORCE_HTTPEVENTLOGOUTSUPPORTED = 119,
  OS_CFGTAG_FORCE_APISCANNERSTATUSTIMEOUT = 120,
  OS_CFGTAG_FORCE_ICCPROFILE = 121,
  OS_CFGTAG_FORCE_IMAGEDUMP = 122,
  OS_CFGTAG_FORCE_IMAGEDUMP2 = 123,
  OS_CFGTAG_FORCE_ZPTHROTTLE = 124,
  OS_CFGTAG_FORCE_LANGUAGE = 125,
  OS_CFGTAG_FORCE_RIMEXEMAXMEMORY = 126,
  OS_CFGTAG_FORCE_MAXCHUNKUSB = 127,
  OS_CFGTAG_FORCE_MAXCHUNKSOCKET = 128,
  OS_CFGTAG_FORCE_MAXCHUNK1394 = 129,
  OS_CFGTAG_FORCE_MAXMSG = 130,
  OS_CFGTAG_FORCE_RETRYCREATEFILENAME = 131,
  OS_CFGTAG_FORCE_MEMORYALLOCATEHEIGHT = 132,
  OS_CFGTAG_FORCE_MEMORYMAP = 133,
  OS_CFGTAG_FORCE_MEMSETACCESS = 134,
  OS_CFGTAG_FORCE_MODELNAME = 135,
  OS_CFGTAG_FORCE_MODELNUMBER = 136,
  OS_CFGTAG_FORCE_MONITORMASK = 137,
  OS_CFGTAG_FORCE_MONITORSTATICIPGETNAMEINFO = 138,
  OS_CFGTAG_FORCE_NETRETRY = 139,
  OS_CFGTAG_FORCE_NETTIMEOUTCOMMAND = 140,
  OS_CFGTAG_FORCE_NETTIMEOUTIMAGEFIRSTCCD = 141,
  OS_CFGTAG_FORCE_NETTIMEOUTIMAGEFIRSTCIS = 142,
  OS_CFGTAG_FORCE_NETTIMEOUTIMAGENEXT = 143,
  OS_CFGTAG_FORCE_NETDNSQUERY = 144,
  OS_CFGTAG_FORCE_NETSTATICIPPROBE = 145,
  OS_CFGTAG_FORCE_NETSTATICIPRETRIES = 146,
  OS_CFGTAG_FORCE_NETSTATICIPRETRYTIMEOUT = 147,
  OS_CFGTAG_FORCE_OASISSTREAM = 148,
  OS_CFGTAG_FORCE_ONLINEIGNOREWIRE = 149,
  OS_CFGTAG_FORCE_OPENUSBSETCONFIGURATION = 150,
  OS_CFGTAG_FORCE_OPENUSBCLAIMINTERFACEDELAY = 151,
  OS_CFGTAG_FORCE_OPENUSBSETALTSETTING = 152,
  OS_CFGTAG_FORCE_OPENUSB16K = 153,
  OS_CFGTAG_FORCE_OPENUSBJUSTONEFETCHANDPARSE = 154,
  OS_CFGTAG_FORCE_PAUSETIMEOUT = 155,
  OS_CFGTAG_FORCE_PDFRASTERENCRYPTMETADATA = 156,
  OS_CFGTAG_FORCE_PDFRASTERSSLCHECK = 157,
  OS_CFGTAG_FORCE_PDFRASTERSUPPORTED = 158,
  OS_CFGTAG_FORCE_PINGFORMATWINDOWS = 159,
  OS_CFGTAG_FORCE_PLAYSOUND = 160,
  OS_CFGTAG_FORCE_PORTDATA = 161,
  OS_CFGTAG_FORCE_PORTGUI = 162,
  OS_CFGTAG_FORCE_PORTNEGOTIATE = 163,
  OS_CFGTAG_FORCE_PORTTWAIN = 164,
  OS_CFGTAG_FORCE_PRODUCTNAME = 165,
  OS_CFGTAG_FORCE_PROGRAMNAME = 166,
  OS_CFGTAG_FORCE_RAWTIFFFILES = 167,
  OS_CFGTAG_FORCE_RECONENCTIONSTART = 168,
  OS_CFGTAG_FORCE_REGISTRYNOTIFICATIONRETRY = 169,
  OS_CFGTAG_FORCE_REMEMBERPAGECOUNT = 170,
  OS_CFGTAG_FORCE_REPEATPLATEN = 171,
  OS_CFGTAG_FORCE_SETUP001 = 172,
  OS_CFGTAG_FORCE_SHOWUI = 173,
  OS_CFGTAG_FORCE_SIMULATEPATTERN = 174,
  OS_CFGTAG_SKIPIAVALIDATION = 175,
  OS_CFGTAG_FORCE_SKIPUSBSTRINGS = 176,
  OS_CFGTAG_FORCE_SOCKETMONITORTIMEOUT = 177,
  OS_CFGTAG_FORCE_STARTDELAY = 178,
  OS_CFGTAG_FORCE_THREADAFFINITY = 179,
  OS_CFGTAG_FORCE_TIFFVERSION = 180,
  OS_CFGTAG_FORCE_UNITSBEHAVIOR = 181,
  OS_CFGTAG_FORCE_UNITSINCHES = 182,
  OS_CFGTAG_FORCE_USBMONITORTIMEOUT = 183,
  OS_CFGTAG_FORCE_USBPIPEBULKIN = 184,
  OS_CFGTAG_FORCE_USBPIPEBULKOUT = 185,
  OS_CFGTAG_FORCE_USBPIPEINTERRUPT = 186,
  OS_CFGTAG_FORCE_USBFINDFIRSTCONNECTEDDELAY = 187,
  OS_CFGTAG_FORCE_USBFINDFIRSTCONNECTEDRETRIES = 188,
  OS_CFGTAG_FORCE_USBWIRE = 189,
  OS_CFGTAG_FORCE_USBBULKINTIMEOUT = 190,
  OS_CFGTAG_FORCE_USBBULKOUTTIMEOUT = 191,
  OS_CFGTAG_FORCE_USBUPDATESFILTERFILE = 192,
  OS_CFGTAG_FORCE_USBEVENTDUMP = 193,
  OS_CFGTAG_FORCE_VERSION = 194,
  OS_CFGTAG_FORCE_MEASUREMENT = 195,
  OS_CFGTAG_FORCE_USBRESET = 196,
  OS_CFGTAG_FORCE_USBRESET32 = 197,
  OS_CFGTAG_FORCE_PROBE = 198,
  OS_CFGTAG_FORCE_SPAWNRETRY = 199,
  OS_CFGTAG_FORCE_OSUSBDRVCALL = 200,
  OS_CFGTAG_FORCE_NETAUTOCONNECT = 201,
  OS_CFGTAG_FORCE_NETADAPTERINDEX = 202,
  OS_CFGTAG_FORCE_NETADDMEMBERSHIPRETRIES = 203,
  OS_CFGTAG_FORCE_NETADDMEMBERSHIPDELAY = 204,
  OS_CFGTAG_FORCE_NETSURPRISEREMOVALWAIT = 205,
  OS_CFGTAG_FORCE_NETSURPRISEREMOVALRETRY = 206,
  OS_CFGTAG_FORCE_NETSURPRISEREMOVALTIMEOUT = 207,
  OS_CFGTAG_FORCE_NETSURPRISECOUNTDOWN = 208,
  OS_CFGTAG_FORCE_NETSURPRISECOUNTDOWNWAIT = 209,
  OS_CFGTAG_FORCE_NETNEWADAPTERDELAY = 210,
  OS_CFGTAG_FORCE_NETSCANSSIDTRIGGER = 211,
  OS_CFGTAG_FORCE_NETSCANSSIDDELAY = 212,
  OS_CFGTAG_FORCE_NETSCANSSIDRETRIES = 213,
  OS_CFGTAG_FORCE_NETSCANSSIDEXPIRATIONRETRIES = 214,
  OS_CFGTAG_FORCE_NETSCANSSIDEXPIRATIONTIMEOUT = 215,
  OS_CFGTAG_FORCE_NETINITIALIZEBUTTONMONITORINGDELAY = 216,
  OS_CFGTAG_FORCE_NETINITIALIZEBUTTONMONITORINGRETRIES = 217,
  OS_CFGTAG_FORCE_NETINITIALIZEBUTTONCHANGINGWIRES = 218,
  OS_CFGTAG_FORCE_NETCONNECTECHO = 219,
  OS_CFGTAG_FORCE_NETTIMEOUTLOCKOUTCONNECT = 220,
  OS_CFGTAG_FORCE_NETTIMEOUTLOCKOUTCONNECTECHO = 221,
  OS_CFGTAG_FORCE_NETTIMEOUTLOCKOUTWRITE = 222,
  OS_CFGTAG_FORCE_NETTIMEOUTLOCKINCONNECT = 223,
  OS_CFGTAG_FORCE_NETTIMEOUTLOCKINCONNECTECHO = 224,
  OS_CFGTAG_FORCE_NETTIMEOUTLOCKINREAD = 225,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTCONNECT = 226,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTCONNECTECHO = 227,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTWRITE = 228,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECT = 229,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECTECHO = 230,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKINREAD = 231,
  OS_CFGTAG_FORCE_NETTIMEOUTMGROUTCONNECT = 232,
  OS_CFGTAG_FORCE_NETTIMEOUTMGROUTCONNECTECHO = 233,
  OS_CFGTAG_FORCE_NETTIMEOUTMGROUTWRITE = 234,
  OS_CFGTAG_FORCE_NETTIMEOUTMGRINCONNECT = 235,
  OS_CFGTAG_FORCE_NETTIMEOUTMGRINCONNECTECHO = 236,
  OS_CFGTAG_FORCE_NETTIMEOUTMGRINREAD = 237,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTINTERRUPTCONNECT = 238,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTINTERRUPTCONNECTECHO = 239,
  OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTINTERRUPTWRITE = 240,
  OS_CFGTAG_FORCE_NETKEEPALIVE = 241,
  OS_CFGTAG_FORCE_NETNODELAY = 242,
  OS_CFGTAG_FORCE_NETCLOSEDELAY = 243,
  OS_CFGTAG_FORCE_NETPINGLOCKTIMEOUT = 244,
  OS_CFGTAG_FORCE_NETADAPTERCHECKDELAY = 245,
  OS_CFGTAG_FORCE_NETSENDTORETRIES = 246,
  OS_CFGTAG_FORCE_NETSENDTORETRYDELAY = 247,
  OS_CFGTAG_FORCE_DEVICELOCKINTERVAL = 248,
  OS_CFGTAG_FORCE_FIREWALL = 249,
  OS_CFGTAG_FORCE_FIREWALLPROFILE = 250,
  OS_CFGTAG_FORCE_WIRE = 251,
  OS_CFGTAG_FORCE_WIREWIFINAMES = 252,
  OS_CFGTAG_FORCE_MONITORSERVICEQUERYSTART = 253,
  OS_CFGTAG_FORCE_MONITORSERVICEQUERYNEWNIC = 254,
  OS_CFGTAG_FORCE_MONITORSERVICEQUERYPING = 255,
  OS_CFGTAG_FORCE_MONITORSERVICEQUERYREPEAT = 256,
  OS_CFGTAG_FORCE_MONITORSERVICEQUERYREPEATDELAY = 257,
  OS_CFGTAG_FORCE_MONITORSERVICEHOPS = 258,
  OS_CFGTAG_FORCE_NEWREGISTRYPROBE = 259,
  OS_CFGTAG_FORCE_DISABLESURPRISEREMOVALS = 260,
  OS_CFGTAG_FORCE_USEGLOBALALLOC = 261,
  OS_CFGTAG_FORCE_USEDNSSD = 262,
  OS_CFGTAG_FORCE_LIBCURL = 263,
  OS_CFGTAG_FORCE_FINDPROCESSBYTES = 264,
  OS_CFGTAG_FORCE_TLSPROTOCOLS = 265,
  OS_CFGTAG_FORCE_USBSKIPSERIALNUMBERLOCK = 266,
  OS_CFGTAG_FORCE_DISABLESSID = 267,
  OS_CFGTAG_FORCE_HTTPSCLIENTCERTIFICATE = 268,
  OS_CFGTAG_FORCE_BUTTONTIMESTAMPWINDOW = 269,
  OS_CFGTAG_FORCE_STATICIPLOGTHROTTLE = 270,
  OS_CFGTAG_FORCE_DELAYAFTERTLS = 271,
  OS_CFGTAG_FORCE_OPENUSBRESET = 272,
  OS_CFGTAG_FORCE_TLSNEGOTIATIONREADTIMEOUT = 273,
  OS_CFGTAG_FORCE_OPENUSBOPENTIMEOUT = 274,
  OS_CFGTAG_FORCE_STARTDESKTOPZPSCANNERSERVICE = 275,
  OS_CFGTAG_FORCE_STARTDESKTOPZPSCANNERSERVICETIMEOUT = 276,
  OS_CFGTAG_FORCE_USELSUSB = 277,
  OS_CFGTAG_FORCE_PACKAGEDZLOGZIP = 278,
  OS_CFGTAG_APPLICATION = 279,
  OS_CFGTAG_APPLICATION_CORVIN = 280,
  OS_CFGTAG_APPLICATION_IMAGING = 281,
  OS_CFGTAG_APPLICATION_QVMTST = 282,
  OS_CFGTAG_APPLICATION_TQV = 283,
  OS_CFGTAG_APPLICATION_VEXO = 284,
  OS_CFGTAG_APPLICATION_NRX = 285,
  OS_CFGTAG_APPLICATION_DBC = 286,
  OS_CFGTAG_APPLICATION_LUMADOCK = 287,
  OS_CFGTAG_APPLICATION_PHOTOSHOP = 288,
  OS_CFGTAG_APPLICATION_XSANE = 289,
  OS_CFGTAG_APPLICATION_SWEEPSCAN = 290,
  OS_CFGTAG_APPLICATION_TAPSTART = 291,
  OS_CFGTAG_APPLICATION_GATELINK = 292,
  OS_CFGTAG_APPLICATION_RIMEXE = 293,
  OS_CFGTAG_APPLICATION_DRIVERRIMEXE = 294,
  OS_CFGTAG_COMPANYNAME = 295,
  OS_CFGTAG_COMPANYNAMESHORT = 296,
  OS_CFGTAG_COPYRIGHT = 297,
  OS_CFGTAG_PRODUCTFAMILY = 298,
  OS_CFGTAG_PRODUCTNAME = 299,
  OS_CFGTAG_URLCOMPANY = 300,
  OS_CFGTAG_URLSUPPORT = 301,
  OS_CFGTAG_URLSUPPORTMODEL = 302,
  OS_CFGTAG_MACMFGIDENTITY = 303,
  OS_CFGTAG_SERVICENAME = 304,
  OS_CFGTAG_DEFAULTLANGUAGEONNOMATCH = 305,
  OS_CFGTAG_SUPPORTEDLANGUAGES = 306,
  OS_CFGTAG_TQVTITLE = 307,
  OS_CFGTAG_PDFRASTERPFXFILE00 = 308,
  OS_CFGTAG_PDFRASTERPFXFILE01 = 309,
  OS_CFGTAG_PDFRASTERPFXFILE02 = 310,
  OS_CFGTAG_PDFRASTERPFXFILE03 = 311,
  OS_CFGTAG_PDFRASTERPFXPASSWORD00 = 313,
  OS_CFGTAG_PDFRASTERPFXPASSWORD01 = 314,
  OS_CFGTAG_PDFRASTERPFXPASSWORD02 = 315,
  OS_CFGTAG_PDFRASTERPFXPASSWORD03 = 316,
  OS_CFGTAG_JPEGQUANTIZATION_Y_00 = 317,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_00 = 318,
  OS_CFGTAG_JPEGQUANTIZATION_Y_05 = 319,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_05 = 320,
  OS_CFGTAG_JPEGQUANTIZATION_Y_10 = 321,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_10 = 322,
  OS_CFGTAG_JPEGQUANTIZATION_Y_15 = 323,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_15 = 324,
  OS_CFGTAG_JPEGQUANTIZATION_Y_20 = 325,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_20 = 326,
  OS_CFGTAG_JPEGQUANTIZATION_Y_25 = 327,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_25 = 328,
  OS_CFGTAG_JPEGQUANTIZATION_Y_30 = 329,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_30 = 330,
  OS_CFGTAG_JPEGQUANTIZATION_Y_35 = 331,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_35 = 332,
  OS_CFGTAG_JPEGQUANTIZATION_Y_40 = 333,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_40 = 334,
  OS_CFGTAG_JPEGQUANTIZATION_Y_45 = 335,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_45 = 336,
  OS_CFGTAG_JPEGQUANTIZATION_Y_50 = 337,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_50 = 338,
  OS_CFGTAG_JPEGQUANTIZATION_Y_55 = 339,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_55 = 340,
  OS_CFGTAG_JPEGQUANTIZATION_Y_60 = 341,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_60 = 342,
  OS_CFGTAG_JPEGQUANTIZATION_Y_65 = 343,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_65 = 344,
  OS_CFGTAG_JPEGQUANTIZATION_Y_70 = 345,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_70 = 346,
  OS_CFGTAG_JPEGQUANTIZATION_Y_75 = 347,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_75 = 348,
  OS_CFGTAG_JPEGQUANTIZATION_Y_80 = 349,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_80 = 350,
  OS_CFGTAG_JPEGQUANTIZATION_Y_85 = 351,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_85 = 352,
  OS_CFGTAG_JPEGQUANTIZATION_Y_90 = 353,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_90 = 354,
  OS_CFGTAG_JPEGQUANTIZATION_Y_95 = 355,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_95 = 356,
  OS_CFGTAG_JPEGQUANTIZATION_Y_100 = 357,
  OS_CFGTAG_JPEGQUANTIZATION_CBCR_100 = 358,
  OS_CFGTAG_N0 = 359,
  OS_CFGTAG_N1 = 360,
  OS_CFGTAG_N2 = 361,
  OS_CFGTAG_N3 = 362,
  OS_CFGTAG_N4 = 363,
  OS_CFGTAG_N5 = 364,
  OS_CFGTAG_N6 = 365,
  OS_CFGTAG_N7 = 366,
  OS_CFGTAG_N8 = 367,
  OS_CFGTAG_N9 = 368,
  OS_CFGTAG_N10 = 369,
  OS_CFGTAG_N11 = 370,
  OS_CFGTAG_N12 = 371,
  OS_CFGTAG_N13 = 372,
  OS_CFGTAG_N14 = 373,
  OS_CFGTAG_N15 = 374,
  OS_CFGTAG_N16 = 375,
  OS_CFGTAG_N17 = 376,
  OS_CFGTAG_N18 = 377,
  OS_CFGTAG_N19 = 378,
  OS_CFGTAG_N20 = 379,
  OS_CFGTAG_N21 = 380,
  OS_CFGTAG_N22 = 381,
  OS_CFGTAG_N23 = 382,
  OS_CFGTAG_N24 = 383,
  OS_CFGTAG_N25 = 384,
  OS_CFGTAG_N26 = 385,
  OS_CFGTAG_N27 = 386,
  OS_CFGTAG_N28 = 387,
  OS_CFGTAG_N29 = 388,
  OS_CFGTAG_N30 = 389,
  OS_CFGTAG_N31 = 390,
  OS_CFGTAG_N32 = 391,
  OS_CFGTAG_N33 = 392,
  OS_CFGTAG_N34 = 393,
  OS_CFGTAG_N35 = 394,
  OS_CFGTAG_N36 = 395,
  OS_CFGTAG_N37 = 396,
  OS_CFGTAG_N38 = 397,
  OS_CFGTAG_N39 = 398,
  OS_CFGTAG_N40 = 399,
  OS_CFGTAG_N41 = 400,
  OS_CFGTAG_N42 = 401,
  OS_CFGTAG_N43 = 402,
  OS_CFGTAG_N44 = 403,
  OS_CFGTAG_N45 = 404,
  OS_CFGTAG_N46 = 405,
  OS_CFGTAG_N47 = 406,
  OS_CFGTAG_N48 = 407,
  OS_CFGTAG_N49 = 408,
  OS_CFGTAG_N50 = 409,
  OS_CFGTAG_PDFRASTERPFXRESERVED = 312,  // no name, never set by a file
};

// Bounds of the main table: sections 1-5 and tags 1-409 are valid.
constexpr unsigned int OS_CFG_SECTIONS = 6;
constexpr unsigned int OS_CFG_TAGS = 410;
// Numbers of the caller's local key table start above this base (1001 up).
constexpr unsigned int OS_CFG_LOCALBASE = 1000;

// One {name, number} entry of a section or tag list; a list ends with a null
// name (number 0 in the main lists, 1000 in a local list).
struct OsCfgLookup {
  const char* szName;
  unsigned int uNumber;
};

// The program version handed to the store by services start.
struct OsCfgVersion {
  char szMajor[16];
  char szMinor[16];
  char szPatch[16];
  char szBuild[16];
  char szDay[16];
  char szMonth[16];
  char szYear[16];
};

// One entry of the environment snapshot; the array ends with {null, null}.
struct OsCfgEnvList {
  const char* szName;
  const char* szValue;
};

// >>> System information items (os_coscfg_info.cpp) <<<
enum EOSCFGINFO : int {
  OS_CFGINFO_OS_BUILDSTRING = 1,
  OS_CFGINFO_OS_NAMESTRING = 2,
  OS_CFGINFO_OS_VERSIONSTRING = 3,
  OS_CFGINFO_OS_KERNELVERSIONSTRING = 4,
  OS_CFGINFO_OS_DISTRIBUTION = 5,
  OS_CFGINFO_OS_PLATFORM = 7,
  OS_CFGINFO_OS_USERNAME = 9,
  OS_CFGINFO_MEM_TOTALPHYSICAL = 10,
  OS_CFGINFO_MEM_AVAILABLEPHYSICAL = 11,
  OS_CFGINFO_MEM_TOTALVIRTUAL = 12,
  OS_CFGINFO_MEM_AVAILABLEVIRTUAL = 13,
  OS_CFGINFO_MEM_TOTALPAGEFILE = 14,
  OS_CFGINFO_MEM_AVAILABLEPAGEFILE = 15,
  OS_CFGINFO_MEM_LOAD = 16,
  OS_CFGINFO_CPU_CACHESIZE = 17,
  OS_CFGINFO_CPU_FAMILY = 18,
  OS_CFGINFO_CPU_IS_FPU = 19,
  OS_CFGINFO_CPU_IS_MMX = 20,
  OS_CFGINFO_CPU_IS_SSE = 21,
  OS_CFGINFO_CPU_IS_SSE2 = 22,
  OS_CFGINFO_CPU_IS_SSE3 = 23,
  OS_CFGINFO_CPU_IS_SSSE3 = 24,
  OS_CFGINFO_CPU_IS_SSE41 = 25,
  OS_CFGINFO_CPU_IS_SSE42 = 26,
  OS_CFGINFO_CPU_IS_SSE4A = 27,
  OS_CFGINFO_CPU_IS_POPCNT = 28,
  OS_CFGINFO_CPU_IS_3DNOW = 29,
  OS_CFGINFO_CPU_LEVEL = 30,
  OS_CFGINFO_CPU_MODEL = 31,
  OS_CFGINFO_CPU_MHZ = 32,
  OS_CFGINFO_CPU_MODELSTRING = 33,
  OS_CFGINFO_CPU_STEPPING = 34,
  OS_CFGINFO_CPU_TOTAL = 35,
  OS_CFGINFO_CPU_VENDORSTRING = 36,
  OS_CFGINFO_CPU_HYPERVENDORSTRING = 37,
  OS_CFGINFO_CPU_PROCESSBITS = 38,
  OS_CFGINFO_CPU_MACHINEBITS = 39,
  OS_CFGINFO_CPU_IS_HYPERTHREADING = 40,
  OS_CFGINFO_VOLUME_DEVICEID = 41,
  OS_CFGINFO_VOLUME_SERIALNUMBER = 42,
  OS_CFGINFO_NETWORK_HOSTNAME = 43,
  OS_CFGINFO_OS_NAMERAWSTRING = 45,
};
// Kinds of registry.ini value (sections "machine" and "user").
enum EOSCFGREGISTRY : int {
  OS_CFGREGISTRY_MACHINE = 1,
  OS_CFGREGISTRY_USER = 2,
};
// The distribution as read from the release files of an /etc folder.
struct OsCfgDistribution {
  int iDistribution;      // 1 other ... 14 (see os_coscfg_info.cpp)
  char szName[512];       // e.g. "ubuntu2004", "LINUX" when not recognised
  char szRaw[8192];       // the last release file read, line ends as tabs
};
// Reads the distribution from the release files in a_szEtcFolder ("/etc"
// for the machine's own). Never fails; unknown gives 1 and "LINUX".
void OsCfgLoadDistribution(const char* a_szEtcFolder, OsCfgDistribution* a_poscfgdistribution);
// The modification time (seconds since 1970) of an open file; 0 on failure.
long long ProfileGetFileTime(FILE* a_pfile);
// Fills the volume identity once per process.
void LoadWMI();
// The host name without its domain (a static, rewritten on each call).
const char* GetNetworkHostname();
// <<< end of the system information items >>>

// One default of the key table: tag and text; a list ends with a null text.
struct OsCfgDefault {
  unsigned int uTag;
  const char* szText;
};

// The static key table (os_coscfg_keys.cpp): section and tag names, the
// defaults per section, the names of keys that start a program or load a
// library, and the tags of section 1 that hold secrets (a dump masks them).
extern const OsCfgLookup s_oscfgsectionlookup[];
extern const OsCfgLookup s_oscfgtaglookup[];
extern const OsCfgDefault s_aoscfgdefaultMain[];
extern const OsCfgDefault s_aoscfgdefaultSimulation[];
extern const OsCfgDefault s_aoscfgdefaultBrand[];
extern const OsCfgDefault s_aoscfgdefaultQvmAll[];
extern const char* const s_aszOsCfgExecutableKeys[];
extern const unsigned int s_auOsCfgSecretTags[];

class COsCfgImpl;
class COsThread;  // the log-directory manager's thread

// ---- Folder layout types and module hooks (os_coscfg_folders.cpp) ----
// Special folders of the user.
enum EOSSPECIALFOLDER : int {
  OS_SPECIALFOLDER_DESKTOP = 2,
  OS_SPECIALFOLDER_HOME = 3,
  OS_SPECIALFOLDER_COMMONDESKTOP = 5,
  OS_SPECIALFOLDER_COMMONHOME = 6,
};
// Permission changes (same values as the file object's access modes).
enum EOSFILEACCESS : int;
// A program sets g_OsCfgHinstance to g_szApplicationPath at start-up so the
// layer treats it as an application, not a shared library.
extern const char* g_szApplicationPath;
extern const void* g_OsCfgHinstance;
// The marker whose address locates the module the layer runs in; each
// module may carry its own (the layer's own are weak defaults).
extern "C" void MagicLocalCfgFunction_NotUnique();
extern void (*g_oscfglocatorfunction)();
// ---- end of the folder layout types ----

class COsCfg {
 public:
  // Publishes itself as g_poscfg, builds the private state, installs the local
  // key table named in a_szArguments (<cfgsectionptr>, <cfgtagptr>,
  // <cfgdataptr>) and runs Load. Without private state every member logs
  // "null impl..." and fails. a_poscfgversion and the texts may be null.
  COsCfg(const char* a_szUniqueName, EOSCFGENTITY a_eoscfgentity, const char* a_szArguments,
         const OsCfgVersion* a_poscfgversion, bool a_blForceSetAccess, const char* a_szApplication);
  // Deletes the private state; does not touch g_poscfg (services stop does).
  ~COsCfg();
  COsCfg(const COsCfg&) = delete;
  COsCfg& operator=(const COsCfg&) = delete;

  // The text of a key; "" for an unset or out-of-range key; null without
  // private state. One table index, no lock.
  const char* Get(unsigned int a_uSection, unsigned int a_uTag);
  // The same by section and tag names (case ignored; the local table is
  // searched first); "" when a name is not found.
  const char* Get(const char* a_szSection, const char* a_szTag);
  // Stores the pointer (no copy): the text must live while the key can be
  // read. 0, 3 for an out-of-range key, 1 without private state.
  EOSSTS Set(unsigned int a_uSection, unsigned int a_uTag, const char* a_szText);
  // Runs the load sequence (defaults, const.ini files, computed keys); called
  // once by the constructor. 0, or 1 when the folders could not be computed.
  EOSSTS Load();
  // Copies the name (at most 511 characters) into the ModelDirectory text;
  // nothing else is recomputed. 0, or 1 without private state.
  EOSSTS SetModelName(const char* a_szModelName);
  // The private state (null without); for the layer's own sources only.
  COsCfgImpl* GetImpl() { return m_poscfgimpl; }
  // End pointer to pass to strtol and kin when converting key values.
  static char** GetThrowAwayPointer();

  // Fixed answers of this platform (no side effects).
  static bool IsWia();
  static bool IsWiaDisabled();
  static bool IsZpscannerservice();
  static bool IsDebugging();
  static bool IsDebuggingLive();
  static bool PcIsServerSystem();
  static void CreateSecurityAttributes(const char* a_szName);
  static void DestroySecurityAttributes();
  static void* GetSecurityAttributesFile();   // null: default attributes
  static void* GetSecurityAttributesEvent();  // null
  static void* GetSecurityAttributesMutex();  // null
  static EOSSTS WriteRegistry(const char* a_szName, const char* a_szValue);  // 0, no effect

  // >>> System information, ini profiles, dump, log-directory manager <<<
  // (os_coscfg_info.cpp, os_coscfg_profile.cpp, os_coscfg_logdirs.cpp)
  // Facts about the machine by item; "(nodata)" / 0 / false for an item or
  // processor not served. Gathered once per process; no lock.
  static const char* InfoGetString(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog);
  static unsigned long InfoGetLong(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog);
  static long long InfoGetLongLong(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog);
  static bool InfoGetBool(EOSCFGINFO a_eoscfginfo, int a_iProcessor, bool a_blLog);
  static unsigned long NumberOfProcessors();
  // Writes the configuration dump into a_szFolder (null: the log folder).
  // 0, 1 or 259.
  EOSSTS Dump(const char* a_szFolder);
  // Ini profiles (process-wide cache of 8 files, guarded by a spin lock;
  // forwarded to COsCfgImpl; 1 with "null impl..." without private state).
  // Copies the value of a_szKey in [a_szSection] into a_szOut (bounded);
  // a key "@N" is the Nth line after the section line. 0 found, 1 otherwise
  // (a_szOut empty). a_blLock false: the caller already holds the cache lock.
  EOSSTS ProfileGet(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                    size_t a_sizetOut, bool a_blLock);
  // Sets the key in the cached copy (adding section and key); 0, or 1.
  EOSSTS ProfileSet(const char* a_szFile, const char* a_szSection, const char* a_szKey, const char* a_szValue);
  // Removes the key's first line from the section; 0 also when absent; 1.
  EOSSTS ProfileDelete(const char* a_szFile, const char* a_szSection, const char* a_szKey);
  // Writes a dirty cached copy back (blocks on file I/O); 0, or 1.
  EOSSTS ProfileFlush(const char* a_szFile);
  // The same on the store's const.ini pair (keys 39 and 40 of section 1).
  EOSSTS ConstIniGet(const char* a_szSection, const char* a_szKey, char* a_szOut, size_t a_sizetOut);
  EOSSTS ConstIniSet(const char* a_szSection, const char* a_szKey, const char* a_szValue);
  EOSSTS ConstIniFlush();
  // A value of the model's registry.ini; 0 found, 1 not found or no file,
  // 3 bad kind. The last argument has no effect.
  EOSSTS GetRegistry(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szName, char* a_szOut, size_t a_sizetOut,
                     unsigned char a_u8Unused);
  // Stops and deletes the log-directory manager's thread when one exists
  // (blocks until it has ended).
  void StopManageLogDirectories();
  // <<< end of the system information block >>>

  // ---- Environment (os_coscfg_env.cpp); all static, no lock ----
  // Copies the variable's value, or a_szDefault when it is absent or empty
  // (empty when the default is null). 0; 3 for a bad argument; 2 when the
  // value (or default) does not fit with its terminator (buffer then empty).
  static EOSSTS GetEnv(const char* a_szEnvName, const char* a_szDefault, size_t a_sizetBytes, char* a_szValue,
                       bool a_blUnicode = false);
  // The value as atoi reads it, or the default.
  static int GetEnvLong(const char* a_szEnvName, int a_iDefault);
  // "true"/"1" and "false"/"0" (any case); anything else gives the default.
  static bool GetEnvBool(const char* a_szEnvName, bool a_blDefault);
  // 0 when the variable exists (also when empty), else 1.
  static EOSSTS ExistEnv(const char* a_szEnvName);
  // Sets (replaces) the variable; a null value removes it. 0; 3 for a null or
  // empty name; 2 when the platform refuses.
  static EOSSTS SetEnv(const char* a_szEnvName, const char* a_szValue);
  static EOSSTS SetEnvUtf8ToUnicode(const char* a_szEnvName, const char* a_szValue);
  // Replaces the previous snapshot of the whole environment and returns its
  // read-only array of pairs ended by {null, null}; null when memory is short.
  // Valid until the next call or until the store is deleted.
  static const OsCfgEnvList* GetEnvList();
  // True for a process without a terminal (TERM unset or empty); with
  // a_blAny false only services of the first kind. Decided once per process.
  static bool IsService(bool a_blAny);

  // ---- Services-arguments block (os_coscfg_env.cpp) ----
  // true: takes the services-arguments lock and publishes the block in the
  // four carrying variables, keeping the lock; false: releases the lock.
  // Not re-entrant: a thread must not call (true) twice without (false).
  static void ServicesArgumentsSetAndLock(bool a_blLock);
  // Picks up a published block into a_szBuffer (size bytes) or, with a null
  // buffer or size 0, into the process's block. a_blDiscard (or
  // QVM_OSSERVICESARGUMENTSDISABLED=1) removes the published blocks first.
  // 0; the target is empty when nothing qualifies.
  static EOSSTS OsCfgServicesArgumentsGet(char* a_szBuffer, size_t a_sizetBytes, bool a_blDiscard);
  // Bit 1 empties the process's block; bit 2 removes this thread's variables
  // (and the plain ones for the top-most invocation or with bit 4); bit 8
  // removes every QVM_OSSERVICESARGUMENTS* variable (name compared in any case).
  static void OsCfgServicesArgumentsClear(int a_iMask);

  // ---- Folder layout (os_coscfg_folders.cpp) ----
  // >>> Folder computations and folder queries are declared here. <<<
  // Copies a name (user, caller, task) so it can be one folder or file name:
  // '/', '\\' and control characters become '_', and so does a leading dot
  // and any dot after a dot (no ".", "..", hidden names). false (empty
  // result) for a null or empty name or one that does not fit.
  static bool GetSafeName(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  // The desktop (kinds 2, 5) or home folder (3, 6) of the user, from
  // xdg-user-dir (run without a shell, at most 5 s) or HOME; under sudo
  // "/root" becomes "/home/<SUDO_USER>". 0; 1 (empty) on failure.
  static EOSSTS GetSpecialFolder(char* a_szOut, size_t a_sizetOut, EOSSPECIALFOLDER a_eosspecialfolder);
  // A user's folder (the current user's when a_szUser is null or empty),
  // optionally with the brand's hidden folder and the real model folder.
  // true when it exists; false also for a user name that is not safe.
  static bool GetUsersFolder(const char* a_szUser, char* a_szOut, size_t a_sizetOut, bool a_blWithModel,
                             bool a_blBranded);
  // The absolute path of the module that holds the OS layer (decided once).
  // 0; 1 unknown; 2 buffer too small; 3 bad argument.
  static EOSSTS GetCurrentBinaryPath(char* a_szOut, size_t a_sizetOut);
  // The file name of the loaded object that holds the address. 0; 1 unknown
  // ("dladdr failed..." when a_blLog); 3 bad argument.
  static EOSSTS GetModuleName(const void* a_pvAddress, char* a_szOut, size_t a_sizetOut, bool a_blLog);
  // The loader's handle of the shared library that holds the OS layer; null
  // inside a program (g_OsCfgHinstance == g_szApplicationPath). Decided once.
  static void* GetHmodule();
  // True when the OS layer lives in a shared library.
  static bool IsLibrary();
  // Adds or removes user and group permission bits. 0, or 1.
  static EOSSTS SetAccess(const char* a_szPath, EOSFILEACCESS a_eosfileaccess);
  // Path of the TWAIN data source manager library; true when found (else the
  // output is empty).
  static bool GetTwainDsm(char* a_szOut, size_t a_sizetOut, bool a_blUnused);
  // Starts the program again in a terminal window (argument vector, no
  // shell; at most 63 entries); true when a terminal was started.
  static bool CreateConsole(int a_iArgc, char** a_aszArgv, bool a_blSudo, bool a_blForce);
  // Without raw: true (1) when per-user folders are in use; with raw: the
  // decision word (bit 0 requested, bit 1 service). Decided once per process.
  static int UseUsersFolder(bool a_blRaw, int* a_piLocal = nullptr);
  // The login name of the current user (refreshed on each call).
  static const char* GetUsername(char** a_pszAdministrator = nullptr);
  // <<< end of the folder block >>>

  // >>> Brand and version (os_coscfg_brand.cpp) <<<
  // The BRAND text of the module; with a_uTabs > 0 a copy (process static,
  // 2048 characters) with every line indented by that many tabs (at most
  // 4). "" without private state. No lock.
  const char* GetBrandXml(unsigned int a_uTabs);
  // Copies the <copyright> content of the brand text into a_szOut; true when
  // there is one (false for a null or zero-sized out, or no private state).
  bool BrandGetCopyright(char* a_szOut, size_t a_sizetOut);
  // The module's version text (process static, rebuilt on each call): the
  // VERSION resource unless const.ini changed Version.MajorNum/MinorNum,
  // else built from the Version keys. Reads the file; no lock.
  static const char* GetVersion();
  // 0, 1 or 2 from the brand's common const.ini; read once per process.
  static int TlsSecurityLevel();
  // The crash-report library's reply to an interface-open task (loaded on
  // the first call, kept until the store goes), or the standard success
  // reply when the library is not there; null on failure or without private
  // state. Blocks while the library answers.
  const char* CrashhookGetReportFunctions();
  // <<< end of the brand block >>>

 private:
  COsCfgImpl* m_poscfgimpl;
};

// The private state of the store: one zero-filled block. Texts are
// NUL-terminated and bounded; keys point at them.
class COsCfgImpl {
 public:
  // Makes a zero-filled state with the entity and unique name; null when
  // memory is short. Destroy undoes it (see the destructor order in the .cpp).
  static COsCfgImpl* Create(EOSCFGENTITY a_eoscfgentity, const char* a_szFudge);
  static void Destroy(COsCfgImpl* a_poscfgimpl);

  const char* Get(unsigned int a_uSection, unsigned int a_uTag);
  const char* Get(const char* a_szSection, const char* a_szTag);
  EOSSTS Set(unsigned int a_uSection, unsigned int a_uTag, const char* a_szText);
  EOSSTS Load();
  // Reads a const.ini into a_szBuffer (65,536 bytes plus terminator) and
  // points the keys it names into it. 0; 257 when it cannot be opened; 1 when
  // it is empty. Keys that name a program or library to run are skipped when
  // the file is writable by group or others.
  EOSSTS LoadFile(const char* a_szPath, char* a_szBuffer);
  // Installs (or, with any null pointer or no named entry, drops) the
  // caller's local key table.
  void SetLocalTable(const OsCfgLookup* a_poscfglookupSection, const OsCfgLookup* a_poscfglookupTag,
                     const char** a_pszData);
  // Fills the user name behind key 22 (see os_coscfg.cpp).
  void SetUser(char* a_szFolder);
  // Not supported here: logs "Not supported" and returns 1.
  EOSSTS SetFolders(bool a_bl1, bool a_bl2);
  // Reads the brand identity into the state (os_coscfg_brand.cpp).
  void GetBrand();
  // >>> Brand helpers (os_coscfg_brand.cpp) <<<
  // Sends the interface-close task to the crash-report library and frees it
  // (the store's destruction calls it).
  void CrashhookRelease();
  // <<< end of the brand helpers >>>
  // The folder of setup001.ini and ramscan.txt when no file names them: the
  // user folder, the common folder for utilities.
  const char* EntityFileFolder();
  // The value a const.ini gave a file-name key of section 1, or "" when
  // there is none or it does not fit a_sizetBytes (logged).
  const char* FileValue(unsigned int a_uTag, size_t a_sizetBytes);

  // >>> Folder computations (os_coscfg_folders.cpp) <<<
  // All outputs null: computes and publishes every folder; with a_szRoot:
  // query mode. 0, or 1 on failure.
  EOSSTS SetDirectories(char* a_szRoot, size_t a_sizetRoot, char* a_szPlatform, size_t a_sizetPlatform,
                        char* a_szBrand, size_t a_sizetBrand, char* a_szData, size_t a_sizetData,
                        char* a_szModule, size_t a_sizetModule);
  // <<< end of the folder computations >>>

  // >>> Ini profiles, system information, dump, log-directory manager <<<
  // (os_coscfg_profile.cpp, os_coscfg_info.cpp, os_coscfg_logdirs.cpp)
  // The profile cache operations of COsCfg (same contracts).
  EOSSTS ProfileGet(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                    size_t a_sizetOut, bool a_blLock);
  EOSSTS ProfileSet(const char* a_szFile, const char* a_szSection, const char* a_szKey, const char* a_szValue);
  EOSSTS ProfileDelete(const char* a_szFile, const char* a_szSection, const char* a_szKey);
  EOSSTS ProfileFlush(const char* a_szFile);
  EOSSTS ConstIniGet(const char* a_szSection, const char* a_szKey, char* a_szOut, size_t a_sizetOut);
  EOSSTS ConstIniSet(const char* a_szSection, const char* a_szKey, const char* a_szValue);
  EOSSTS ConstIniFlush();
  EOSSTS GetRegistry(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szName, char* a_szOut, size_t a_sizetOut);
  // Gathers the system information once per process (later calls return at
  // once); no lock.
  static void LoadSystemInfo();
  // Refreshes the memory values; no lock.
  static void LoadMemoryInfo();
  // Writes the configuration dump (see COsCfg::Dump); 0, 1 or 259. Values of
  // secret keys are written masked.
  EOSSTS Dump(const char* a_szFolder);
  // The manager's thread function (argument: the thread, whose own argument
  // is this state) and one pass of the clean-up, run on that thread.
  static void* ManageLogDirectoriesLaunchpad(void* a_pvThread);
  void ManageLogDirectories(COsThread* a_posthread);
  // Stops and deletes the manager's thread when one exists (blocks).
  void StopManageLogDirectories();
  // <<< end of the profiles and system information block >>>

  static constexpr size_t FILEDATA_BYTES = 65536;

  // Identity.
  EOSCFGENTITY m_eoscfgentity;
  char m_szFudge[128];
  char m_szApplication[512];
  bool m_blForceSetAccess;
  OsCfgVersion m_oscfgversion;
  bool m_blVersionOverridden;

  // Log settings backing keys 44, 45, 47, 177, 183 and 71.
  char m_szLogDebug[16];
  char m_szLogFilter[128];
  char m_szDebugDisplayLength[16];
  char m_szForceSocketMonitorTimeout[16];
  char m_szForceUsbMonitorTimeout[16];
  char m_szUiTimeout[16];

  // The main key table; section 0 and tag 0 are never used.
  const char* m_aszKey[OS_CFG_SECTIONS][OS_CFG_TAGS];

  // The caller's local key table (all zero when none is installed).
  const OsCfgLookup* m_poscfglookupLocalSection;
  const OsCfgLookup* m_poscfglookupLocalTag;
  const char** m_pszLocalData;
  unsigned int m_uLocalSections;  // named sections + 1
  unsigned int m_uLocalTags;      // named tags + 1

  // Folder texts and file names (filled by SetDirectories).
  char m_szSystemDirectory[512];
  char m_szHomeDirectory[512];
  char m_szLibraryPath[512];
  const char* m_szLibraryName;  // the file name inside m_szLibraryPath
  char m_szProgramFileName[512];
  char m_szRootWriteableDirectory[512];
  char m_szSharedRootWriteableDirectory[512];
  char m_szLegacyRootWriteableDirectory[512];
  char m_szUserRootWriteableDirectory[512];
  char m_szRootCommonDirectory[512];
  char m_szSharedRootCommonDirectory[512];
  char m_szLegacyRootCommonDirectory[512];
  char m_szUserRootCommonDirectory[512];
  char m_szRootModelDirectory[512];
  char m_szSharedRootModelDirectory[512];
  char m_szLegacyRootModelDirectory[512];
  char m_szUserRootModelDirectory[512];
  char m_szCommonDirectory[512];
  char m_szSharedCommonDirectory[512];
  char m_szLegacyCommonDirectory[512];
  char m_szSharedDeviceDirectory[512];
  char m_szLegacyDeviceDirectory[512];
  char m_szUserDirectory[512];
  char m_szSharedUserDirectory[512];
  char m_szLegacyUserDirectory[512];
  char m_szDriverDirectory[512];
  char m_szLogDirectory[512];
  char m_szTmpDirectory[512];
  char m_szFwDirectory[512];
  char m_szTapirDirectory[512];
  char m_szUiDirectory[512];
  char m_szUsernameDirectoryLegacy[512];
  char m_szUsername[256];
  char m_szModelDirectory[512];
  char m_szModelDirectoryReal[512];
  char m_szMultimediaDirectory[512];
  char m_szLocalLowDirectory[512];
  char m_szDesktopDirectory[512];
  char m_szSharedDesktopDirectory[512];
  char m_szConfigFilenameConstIni[512];
  char m_szSharedConfigFilenameConstIni[512];
  char m_szLegacyConfigFilenameConstIni[512];
  char m_szLogFilename[512];
  char m_szGuiFilename[512];
  char m_szSimulatorFilename[512];
  char m_szRootDirectory[512];  // the company folder name
  char m_szLogTimeStamp[512];
  char m_szTmp[512];

  // Brand texts (keys 295-307 of section 2).
  char m_szCompanyName[128];
  char m_szCompanyNameShort[128];
  char m_szCopyright[512];
  char m_szProductFamily[128];
  char m_szProductName[128];
  char m_szUrlCompany[512];
  char m_szUrlSupport[512];
  char m_szUrlSupportModel[512];
  char m_szMacMfgIdentity[512];
  char m_szServiceName[128];
  char m_szDefaultLanguageOnNoMatch[64];
  char m_szSupportedLanguages[512];
  char m_szTqvTitle[512];
  char m_szBrand[2048];

  // The const.ini buffers; keys loaded from a file point into them.
  char m_szFileData[FILEDATA_BYTES + 1];
  char m_szFileDataLegacy[FILEDATA_BYTES + 1];

  // Crash-report library and log-directory manager (owned by their code).
  void* m_pvCrashhookFile;
  void* m_pfnCrashhookEntry;
  char* m_szCrashhookReply;
  void* m_pvManageLogDirectoriesThread;
  void* m_pvManageLogDirectoriesFile;
};

// Makes the services-arguments block (see os_coscfg_env.cpp). Texts may be
// null. An entry point of a deliverable (OS_EXPORT).
extern "C" OS_EXPORT void OsServicesSetArguments(const char* a_szLogPath, const char* a_szLogModel,
                                                 const char* a_szLevel, const char* a_szArguments,
                                                 const char* a_szRootPath, bool a_blFromInterfaceOpen,
                                                 bool a_blForceSetAccess);
// Frees the process-wide leftovers of the store; called by services stop.
extern "C" void OsCfgCleanupStatic();
// Frees the environment snapshot of COsCfg::GetEnvList (the store's
// destruction does it).
void OsCfgEnvListFree();

// >>> Brand readers (os_coscfg_brand.cpp) <<<
// The <companynameshort> of this module's BRAND resource: "" when the
// element is missing, "zunar" when the resource cannot be read or the name
// equals it ignoring case.
void OsCfgBrandCompanyNameShort(char* a_szOut, size_t a_sizetOut);
// The TLS level a const.ini text asks for: 0, 1 or 2 after a line break
// ("\ntlssecuritylevel=N", any case), else 1.
int OsCfgTlsLevelFromText(const char* a_szText);
// <<< end of the brand readers >>>

// The binary's identity block (an <arguments> text); may be absent.
extern const char* g_szOsXml;

// Process-wide state shared by services start, the store and the folders
// (defined in os_coscfg_env.cpp).
extern char s_szOsServicesArguments[2048];  // the services-arguments block
extern char s_szOsServicesArgumentsName[64];  // the variable it came from
extern char s_szWriteableRootPath[512];     // <rootpath> of the inherited block
extern char s_szInterfaceOpenUsername[256];   // <username> of the interface open
extern bool s_blTopMostInvocation;            // this process made its own block
extern char s_szUniqueName[64];               // the unique name of this process
extern char s_szScanBridgeVersion[32];        // backs ScanBridgeVersion from the environment
