#include "ServiceEntry.h"

int main(int argc, char** argv) { return Tovik::ServiceEntry::Main(argc, argv); }
