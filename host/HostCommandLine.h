#pragma once
// The person's two questions to varnel: exactly "varnel --help" and
// "varnel --version". Every other command line is the browser's (or "-i")
// and keeps its meaning.

// true when argv was one of them and has been answered on stdout.
bool AnswerPersonsQuestion(int argc, char16_t* argv[]);
