// progress.h - how far the batch is: a bar redrawn in place on a terminal,
// a plain line now and then otherwise. Every other line the batch prints
// goes through progressLine so that it does not land inside the bar.
#pragma once

void progressStart(int total, bool terminal);
// `done` jobs of the total are settled, `drawn` of them drawn in `seconds`.
void progressUpdate(int done, int drawn, double seconds);
// A message line (no line end) on standard error.
void progressLine(const char* text);
void progressEnd();
