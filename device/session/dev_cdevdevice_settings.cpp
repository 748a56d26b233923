// dev_cdevdevice_settings.cpp: the setting transfers (setconfig, setmeter,
// setserialnumber), in which a setting writes its own element into the
// database's make-XML task, and the meter command that chooses among them.
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdevice_state.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

using A = DevDeviceAccess;

namespace {

// Lets the setting write its element for the device data of the scanner's
// and the flatbed's configuration: false (logged) for another container.
bool WriteSetting(CDatabase* a_pdatabase, CDbDatum* a_pdbdatum, bool a_blString) {
  // The serial number is always written as a string, without asking the database for the container
  // type; other settings are told apart by it: 1 a range, 2 an enumeration, 3 a string.
  int iContainer = a_blString ? 3 : a_pdatabase->GetContainerType(a_pdbdatum);
  switch (iContainer) {
    case 1:
      // The downcasts in this switch are unchecked, so they hold only as long as the container
      // number matches the real class of the datum.
      static_cast<CDbRange*>(a_pdbdatum)->MakeXml(a_pdatabase->GetCurrentLong(a_pdbdatum), DB_DEVICEDATA_FWADFFLATBED);
      return true;
    case 2:
      static_cast<CDbEnum*>(a_pdbdatum)->MakeXml(a_pdatabase->GetCurrentLong(a_pdbdatum), DB_DEVICEDATA_FWADFFLATBED);
      return true;
    case 3:
      // This MakeXml takes its value as a long, so the address of the text is passed through one.
      // That needs a long as wide as a pointer, as on 64-bit Linux.
      static_cast<CDbString*>(a_pdbdatum)
          ->MakeXml((long)(intptr_t)a_pdatabase->GetCurrentString(a_pdbdatum), DB_DEVICEDATA_FWADFFLATBED);
      return true;
    default:
      OSLOG(OS_LOG_ASSERT, "Unrecognized container type...%d", iContainer);
      return false;
  }
}

// One transfer: a_szCommand ("setconfig", or "setmeter"/"setserialnumber"
// wrapped with a devicetype child) holding the setting's own element.
EDEVSTS Transfer(CDevDevice* a_pdevdevice, EDBID_FIRMWARE a_edbidfirmware, const char* a_szCommand, int a_iId,
                 const char* a_szDeviceType, bool a_blString) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::%s()", a_szCommand);
  DevDeviceState* p = A::State(a_pdevdevice);
  if (!p || !p->blValid) return DEV_STS_FAIL;
  CDatabase* pdatabase = p->pdatabase;
  // MakeXml writes the setting's element into the database's own task, so the surrounding command
  // has to be built in that task and not in one from TakeTask.
  CDbMakeXml* pdbmakexml = pdatabase->GetDbMakeXml();
  COsXmlTask* posxmltask = pdbmakexml ? pdbmakexml->GetTask() : nullptr;
  if (!posxmltask) return DEV_STS_FAIL;
  // Null and empty differ here: SetConfig passes null and gets the plain command, while an empty
  // device type still gets the wrapped form with an empty "devicetype".
  bool blWrapped = a_szDeviceType != nullptr;
  if (blWrapped) {
    A::Begin(posxmltask, "passthroughdevicemanager");
    posxmltask->StartCommand(a_szCommand, 2);
    posxmltask->AddArgument("devicetype", a_szDeviceType, false);
  } else {
    A::Begin(posxmltask, a_szCommand);
  }
  CDbDatum* pdbdatum = pdatabase->Find(a_iId);
  if (!pdbdatum) {
    if (a_blString)
      OSLOG(OS_LOG_ASSERT, "Unrecognized SERIALNUMBER edbid");
    else
      OSLOG(OS_LOG_ASSERT, "Unrecognized a_edbid...%d", a_iId);
    return DEV_STS_FAIL;
  }
  // The size is the only sign that an element was really written. If it is 200 before and still
  // 200 after MakeXml, the setting added nothing and the command is not sent.
  unsigned long ulBefore = posxmltask->Size();
  if (!WriteSetting(pdatabase, pdbdatum, a_blString)) return DEV_STS_FAIL;
  if (posxmltask->Size() == ulBefore) {
    OSLOG(OS_LOG_ASSERT, "Failed to add lexicon id and value to XML task");
    return DEV_STS_FAIL;
  }
  if (blWrapped) {
    // The inner command is closed before the outer one, in reverse order of opening, so that the
    // elements nest properly.
    posxmltask->FinalizeCommand(a_szCommand);
    A::End(posxmltask, "passthroughdevicemanager");
  } else {
    A::End(posxmltask, a_szCommand);
  }
  return A::SendAndDispatch(a_pdevdevice, a_edbidfirmware, posxmltask, pdatabase);
}

}  // namespace

EDEVSTS CDevDevice::SetConfig(EDBID_FIRMWARE a_edbidfirmware, int a_iId) {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  // The paper source goes to the library that feeds the next scan.
  if (a_iId == DB_ID_PAPERSOURCE)
    a_edbidfirmware =
        m_p->pdatabase->NeedScanFromFlatbed(false) ? DB_ID_FIRMWARE_ENUM_FLATBED : DB_ID_FIRMWARE_ENUM_ADF;
  return Transfer(this, a_edbidfirmware, "setconfig", a_iId, nullptr, false);
}

EDEVSTS CDevDevice::SetMeter(EDBID_FIRMWARE a_edbidfirmware, int a_iId, const char* a_szDeviceType) {
  // A null device type becomes "" because null would make Transfer leave out the wrapper.
  return Transfer(this, a_edbidfirmware, "setmeter", a_iId, a_szDeviceType ? a_szDeviceType : "", false);
}

EDEVSTS CDevDevice::SetSerialNumber(EDBID_FIRMWARE a_edbidfirmware, const char* a_szDeviceType) {
  return Transfer(this, a_edbidfirmware, "setserialnumber", DB_ID_SERIALNUMBER, a_szDeviceType ? a_szDeviceType : "",
                  true);
}

// Picks the command by type and by the "usedevicetypecommandset" setting. With the setting, a set
// becomes SetMeter and a get GetMeter, both carrying a device type; without it they become
// SetConfig and GetConfig, which go by id alone.
EDEVSTS CDevDevice::SendMeterCommand(EDBID_FIRMWARE a_edbidfirmware, EDEVCMDTYPE a_edevcmdtype, int a_iId,
                                     const char* a_szDeviceType) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::SendMeterCommand()");
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  bool blDeviceType = pdatabase->ConfigExists("usedevicetypecommandset", DB_CONFIGTARGET_COMMON);
  if (a_edevcmdtype == DEV_CMDTYPE_SET) {
    EDEVSTS edevsts = blDeviceType ? SetMeter(a_edbidfirmware, a_iId, A::DeviceType(pdatabase, a_szDeviceType))
                                   : SetConfig(a_edbidfirmware, a_iId);
    // Done after each set, whatever its status, so a failed transfer also asks for the meters to
    // be updated.
    m_p->pdev->SetUpdateMeters(true);
    return edevsts;
  }
  if (a_edevcmdtype == DEV_CMDTYPE_GET)
    return blDeviceType ? GetMeter(a_edbidfirmware, A::DeviceType(pdatabase, a_szDeviceType))
                        : GetConfig(a_edbidfirmware, a_iId);
  if (OSLOGDEBUG())
    OSLOG(OS_LOG_ERROR, "Device Command Type is undefined! No command was issued. EDEVCMDTYPE...%d", (int)a_edevcmdtype);
  return DEV_STS_FAIL;
}
