// A value of the report as JSON: null, a string, a number, a boolean, or a status object.
#pragma once

#include "tools/kqvyrbd/output/jsonWriter.h"
#include "tools/kqvyrbd/output/report.h"

namespace kqvexilbdu::tool {

void writeJsonValue(tJsonWriter& json, const tValue& value);

}  // namespace kqvexilbdu::tool
