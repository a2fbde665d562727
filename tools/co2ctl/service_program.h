#pragma once

#include <QString>

#include <optional>

// `co2ctl serve …` is co2serve with the same arguments.

// The co2serve that belongs with this co2ctl: the one beside its binary (`ownDir`), else the one
// installed in `installDir`. Never one found through PATH: what runs must not depend on the
// caller's environment. Empty when neither is there.
QString serviceProgram(const QString &ownDir, const QString &installDir);

// Runs `program` with argv[first] … argv[argc - 1] as its arguments. On Unix it takes this
// process's place: its process id, standard streams, pending signals and exit status are the
// service's, and this returns only when it could not be run. Elsewhere it runs as a child with
// the standard streams passed through, and its exit status is returned. Nothing, and `failure` in
// words, when it could not be run.
std::optional<int> runServiceProgram(const QString &program, int argc, char *argv[], int first,
                                     QString *failure);
