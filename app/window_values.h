#pragma once

// The small conversions behind the window's controls, kept apart from the
// widgets so they can be checked on their own.

#include <QString>
#include <QStringList>

// A level bar's position for an output sample (1.0 full scale): the
// magnitude times 100, truncated. Samples past full scale fill the bar and
// a sample that is not a number shows an empty one.
int LevelToBarPosition(float level);

// The global volume for a volume bar position 0..100 (30 gives 0.3).
float VolumeForBarPosition(int position);

// A "description|patterns|description|patterns" filter, patterns separated
// by ';', as Qt file dialog name filters: "Description (*.a *.b)".
QStringList QtNameFilters(const QString& pipeFilter);
// The same, with every letter of a pattern matching either case
// ("*.psm" becomes "*.[pP][sS][mM]"): Linux file systems, and so the file
// dialogs, compare names case by case, and modules copied from DOS or
// Windows discs are often named SONG.PSM.
QStringList AnyCaseNameFilters(const QString& pipeFilter);
