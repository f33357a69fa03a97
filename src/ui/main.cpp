#include "ui/ProgramEntry.h"

int main(int argc, char** argv) { return korvel::RunKorvelUpdater(argc, argv); }
