// dev_calibrate.h: calibration and firmware diagnostics of the device layer
// (CDevCalibrate), owned by the CDevImpl it serves and reached through the
// facade's Calibrate* and Diagnostic* operations.
//
// Calibration: a begin on the caller's thread (it may wait for the target in
// the feeder), a run on the thread "DriverCalibrate" that the caller follows
// through the status, and an end that sends calibrateend once. Diagnostics:
// a nested session that keeps the thread "FwDiagnostic" toggling the
// mechanical parts whose diagnostic setting is at "cycle".
//
// Every operation but the status accessors and DiagnosticGetInputResult
// answers DEV_STS_FAIL at once while the device is off line. The status is
// read and written atomically; the threads are stopped by Stop (interface
// close) before the libraries go. Results are EDEVSTS values.
#pragma once

#include <cstdint>

#include "dev_types.h"

class CDatabase;
class CDevImpl;
struct DeviceLog;
struct DevCalibrateState;

// Messages of the calibration dialog (beyond those the layer names itself).
constexpr EDEVMSG DEV_MSG_CALIBRATING = (EDEVMSG)2;
constexpr EDEVMSG DEV_MSG_CALIBRATIONFAILED = (EDEVMSG)8;
constexpr EDEVMSG DEV_MSG_CALIBRATIONDOUBLEDOCUMENT = (EDEVMSG)11;
constexpr EDEVMSG DEV_MSG_NOTARGET = (EDEVMSG)12;
constexpr EDEVMSG DEV_MSG_CALIBRATIONPAPERJAM = (EDEVMSG)13;
constexpr EDEVMSG DEV_MSG_CALIBRATIONDONE = (EDEVMSG)17;
constexpr EDEVMSG DEV_MSG_MAGNIFICATIONTEST = (EDEVMSG)35;

class CDevCalibrate {
 public:
  // Both are required and outlive this object; the status starts as
  // DEV_STS_PROCESSERROR (no calibration yet).
  CDevCalibrate(CDatabase* a_pdatabase, CDevImpl* a_pdevimpl);
  // Stops both threads.
  ~CDevCalibrate();
  CDevCalibrate(const CDevCalibrate&) = delete;
  CDevCalibrate& operator=(const CDevCalibrate&) = delete;
  // False when the state could not be had: every operation answers DEV_STS_FAIL.
  bool IsValid() const;

  // Prepares the device and sends calibratebegin; waits (250 ms polls, 10 s)
  // for the target in an empty feeder when the settings ask for it. The
  // result is stored as the status and answered.
  EDEVSTS CalibrateBegin();
  // Starts "DriverCalibrate": DEV_STS_SUCCESS, or DEV_STS_FAIL (off line, or
  // the thread cannot start).
  EDEVSTS CalibrateRun();
  // Halts the thread (waits at most DEV_CALIBRATEENDWAITMS while it is busy)
  // and sends calibrateend unless it was sent for this calibration.
  EDEVSTS CalibrateEnd();
  EDEVSTS CalibrateReset();
  EDEVSTS GetCalibrateStatus();
  void SetCalibrateStatus(EDEVSTS a_edevsts);

  // a_blService false puts the database into diagnostic mode. Nested: only
  // the first begin resets the diagnostic settings, begins the device side
  // and starts "FwDiagnostic"; only the matching last end undoes it.
  EDEVSTS DiagnosticBegin(bool a_blService);
  EDEVSTS DiagnosticEnd();
  // One diagnosticrun inside its own begin and end; the texts unchanged.
  EDEVSTS DiagnosticRun(const char* a_szType, const char* a_szValue);
  // The input states into the record during a diagnostic session on line;
  // otherwise DEV_STS_SUCCESS without touching it.
  EDEVSTS DiagnosticGetInputResult(DeviceLog* a_pdevicelog);
  // Stops both threads (waits for them); called before the libraries unload.
  void Stop();

 private:
  DevCalibrateState* m_p;
};

// How long CalibrateEnd waits for a busy run before it ends the calibration anyway.
constexpr int DEV_CALIBRATEENDWAITMS = 70000;
