// qmreg: reads and changes the registry from the command line, as reg.exe
// does on Windows (add, query, delete).
#include "command_line.h"
#include "console.h"
#include "operations.h"

int main(int argc, char **argv) {
  qmreg::request r;
  std::u16string error;
  if (!qmreg::parse_command_line(argc, argv, r, error)) {
    qmreg::print_error(error);
    qmreg::print(u"Type \"QMREG /?\" for usage.");
    return 1;
  }
  switch (r.op) {
    case qmreg::operation::add: return qmreg::run_add(r);
    case qmreg::operation::query: return qmreg::run_query(r);
    case qmreg::operation::remove: return qmreg::run_delete(r);
    case qmreg::operation::help: break;
  }
  if (argc < 3) qmreg::print_usage(qmreg::operation::help);
  return 0;
}
