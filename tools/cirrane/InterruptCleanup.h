#pragma once

#include <string>

// Removes what a command is writing when the user interrupts it: from the
// first call on, SIGINT and SIGTERM are taken by a thread of their own, which
// removes every registered path (files, or folders with their contents) and
// ends the process with 128 + the signal's number (130, 143). Main thread;
// call before any other thread starts, so that all of them inherit the mask.
void RemoveOnInterrupt(const std::string& path);
// The path is complete (renamed into place) or already removed.
void KeepOnInterrupt(const std::string& path);
