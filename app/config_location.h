#pragma once

// Where conf.ucf lives: beside the executable, as it always has; but an
// installed copy sits in a folder the user cannot write, so there the file
// moves to the user's configuration folder, in the same format.

#include <QString>

// Pure choice of the path. xdgConfigHome and home are the environment's
// values (empty when unset); a relative XDG_CONFIG_HOME is ignored, as the
// XDG base directory rules ask.
QString ChooseConfigPath(const QString& exeDir, bool exeDirWritable, const QString& xdgConfigHome,
                         const QString& home);

// The path for this run: looks at the executable's folder and the
// environment, and creates the fallback folder when it is the one chosen.
QString ConfigPathForThisRun();
