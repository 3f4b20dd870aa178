#pragma once
// The program's wide-character entry point. The platform's process entry
// hands it the arguments as UTF-16 and returns its value as the exit code.
int wmain(int argc, char16_t* argv[]);
