#pragma once
// The encoding of a CSV file to import, told or asked before any record is
// read: a file saved as UTF-8 or UTF-16, or readable neither as CP932 nor as
// UTF-8, is refused at the line that decided it, and a file that reads both as CP932 and as UTF-8 with different text
// is shown both ways for the operator to take as CP932 or to cancel.
#include "manager/logs/csvexchange.h"

class QWidget;

namespace zq::logs {

// The message of a file or line the import refuses: where, what, and that
// the import stops.
QString CsvLineRefusalText(int line, CsvLineFault fault);

// The question for a file that reads both ways (Yes: take it as CP932).
QString EncodingQuestionText(const CsvLineReader::Ambiguity &ambiguity);

// True when the import may read the file (as CP932); false when it was
// refused (message shown) or the operator cancelled.
bool FileEncodingAccepted(const CsvLineReader &reader, QWidget *parent);

} // namespace zq::logs
