// The diagnostic log: one plain-text file per filter holding its latest run.
#pragma once

#include <cstdio>
#include <string>

// The open log stream, or null when there is none.
extern FILE* pLogFile;

// Opens (creates or empties) the log file at path and holds its lock until
// CloseLog; when the file cannot be opened, or another run holds it, this
// run logs nothing. Failures are silent.
void InitLog(const std::string& path);

// Writes one timestamped line ending in "\r\n" and flushes it. Returns the
// character count of the message, or -1 when no log is open.
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Closes the log when one is open.
void CloseLog();
