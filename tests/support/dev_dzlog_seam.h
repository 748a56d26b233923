// dev_dzlog_seam.h: the test seam of the diagnostic-log package (defined in
// device/data/dev_cdevdzlog.cpp): sets the pause of the design after each
// step of a build (1000 ms), so a test sees a build end at once.
#pragma once

void DevDzlogSetPauseMs(int a_iMs);
