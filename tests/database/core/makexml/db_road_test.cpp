// The whole road of a model's device configuration, from the shipped
// resources: construct, Load, the simulated model's report inquiries, their
// processing, the model default pass (db_simmodel.h) and MakeXmlAll to
// recording callbacks.
// The tasks must be well formed and equal the checked-in transcript
// (tests/database/data/makexml/simduplex1.txt). A rule change that moves
// what the model sends re-records it: QVM_RERECORD=1 writes the transcript
// (then read the difference before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db_simmodel.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"
#include "testpaths.h"
#include "testpin.h"

TEST(DbRoad, TheSimulatedModelConfiguresTheDeviceAsTranscribed) {
  DbTestDatabase db;
  ASSERT_EQ(db.LoadStatus(), OS_STS_SUCCESS);
  ASSERT_TRUE(SimModelConfigure(db.Db()));
  Recorder rec;
  EXPECT_EQ(db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
  std::string strTranscript;
  for (const Sent& s : rec.vecDevice) strTranscript += s.strTask;
  EXPECT_TRUE(testpin::Matches("tests/database/data/makexml/simduplex1.txt", strTranscript, "QVM_RERECORD"));
  EXPECT_EQ(rec.vecTapir.size(), rec.vecDevice.size());
}
