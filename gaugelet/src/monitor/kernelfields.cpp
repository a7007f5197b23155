/*
 * Splits a line into views over its runs of non-space bytes; start holds where the current field
 * began, or -1 between fields.
 */
#include "kernelfields.h"

namespace {

// What "\s" matches without Unicode properties.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

KernelFields splitFields(QByteArrayView line)
{
    KernelFields fields;
    qsizetype start = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (isSpace(line.at(i))) {
            if (start >= 0)
                fields.append(line.sliced(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    // A field that runs to the end of the line has no closing space, so it is added here.
    if (start >= 0)
        fields.append(line.sliced(start));
    return fields;
}
