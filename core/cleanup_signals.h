// cleanup_signals.h - the signals after which a program removes the
// temporary files it is writing before it ends, in every tool that writes
// through a temporary. SIGHUP ends a program whose terminal closes, and
// SIGXFSZ one that writes past its file-size limit in the middle of a file.
// A handler for them leaves a signal the caller ignores (nohup, or a size
// limit meant to fail the write instead) ignored.
#pragma once

#include <csignal>

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
constexpr int CLEANUP_SIGNAL_COUNT = sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0];
