// db_cdatabase_simulation.cpp: the two device simulation records and the
// debug record of the database.
#include "db_cdatabase.h"
#include "db_cdatabase_state.h"

DbDeviceSimulation* CDatabase::GetDeviceSimulation(bool a_blOffered) {
  if (!m_p) return nullptr;
  return a_blOffered ? &m_p->dbdevicesimulationOffered : &m_p->dbdevicesimulationRequested;
}

DbDebug* CDatabase::GetDebug() { return m_p ? &m_p->dbdebug : nullptr; }
