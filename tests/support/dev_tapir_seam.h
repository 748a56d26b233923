// dev_tapir_seam.h: the test seam of the image-processing host's start
// (defined in dev_cdevtapir_rimexe.cpp): the pause between two attempts to
// start rimexe calls a_pfnPause with its length in milliseconds instead of
// sleeping. Null restores the sleep.
#pragma once

void DevTapirSetPause(void (*a_pfnPause)(int a_iMs));
