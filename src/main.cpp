#include "lib/host.h"

int main() { return vantreo::run_host(); }
