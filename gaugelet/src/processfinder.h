#pragma once

#include "monitor/rootprefix.h"

#include <QString>

#include <optional>

// Looks through the processes listed in /proc for one running a given program.
class ProcessFinder
{
public:
    enum class MatchedBy { Cmdline, Comm };

    explicit ProcessFinder(const QString &root = QStringLiteral("/"));

    // How the first process (in the order of the /proc listing) running the program with this
    // file name was recognised, or nothing. A name longer than the kernel's 15-character comm
    // also matches its cut form there.
    std::optional<MatchedBy> find(const QString &programName) const;

private:
    RootPrefix m_root;
};
