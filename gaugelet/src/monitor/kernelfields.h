#pragma once

#include <QByteArrayView>
#include <QVarLengthArray>

// The fields of one line of a kernel text file: split at runs of ASCII white space, empty parts
// dropped. Views into the line, so parsing /proc allocates nothing per field.
using KernelFields = QVarLengthArray<QByteArrayView, 24>;

KernelFields splitFields(QByteArrayView line);

// Calls visit(line) for each line of text, without its line feed.
template <typename Visitor>
void forEachLine(QByteArrayView text, Visitor visit)
{
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        if (end < 0) {
            visit(text);
            return;
        }
        visit(text.first(end));
        text = text.sliced(end + 1);
    }
}
