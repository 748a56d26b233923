// os_coslocale_seam.h: the locale's test seam (defined in os_coslocale.cpp):
// the measurement COsLocale::GetMeasurement answers, so that tests reach
// the metric branches (1 metric, 2 US units, another value a locale of
// neither); 0 restores the platform's answer. Set while no other thread
// reads the locale.
#pragma once

void OsLocaleSetTestMeasurement(int a_iMeasurement);
