#pragma once
// "--hilfefrage [frage] [vorige frage]": the help chat on the command line. Without a
// question it runs the chat's self-check (exit 1 when a sample misses its chapter); with one
// it prints the version answer, the small-talk answer or the best three help hits.
int FvCliHelpQuestion();
