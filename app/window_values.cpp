/*
 * Implements the window's pure conversions: sample levels to bar positions, bar positions to
 * volumes, and pipe-separated filter strings to Qt name filters. The any-case form folds every
 * letter into a bracket pair, then sends the folded patterns back through QtNameFilters.
 */
#include "window_values.h"

#include <cmath>

int LevelToBarPosition(float level) {
  if (std::isnan(level)) return 0;
  // Truncating before taking the magnitude sends -0.537 to -53, then 53; the clamp at 100 also
  // catches infinities.
  const long double scaled = std::trunc(static_cast<long double>(level) * 100.0f);
  const long double magnitude = std::fabs(scaled);
  return magnitude >= 100.0L ? 100 : static_cast<int>(magnitude);
}

float VolumeForBarPosition(int position) {
  return static_cast<float>(static_cast<long double>(position) * 0.01L);
}

QStringList QtNameFilters(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split('|');
  QStringList filters;
  // A trailing description with no pattern part after it is dropped, since each step needs both
  // halves of a pair.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    filters.append(parts[i] + " (" + patterns.join(' ') + ")");
  }
  return filters;
}

QStringList AnyCaseNameFilters(const QString& pipeFilter) {
  QString anyCase;
  for (const QChar c : pipeFilter) {
    const QChar lower = c.toLower(), upper = c.toUpper();
    anyCase += lower != upper ? QString("[%1%2]").arg(lower, upper) : QString(c);
  }
  // Descriptions keep their words; only the patterns after each '|' change.
  const QStringList plain = pipeFilter.split('|');
  const QStringList folded = anyCase.split('|');
  QStringList parts;
  for (qsizetype i = 0; i < plain.size() && i < folded.size(); ++i) {
    parts.append(i % 2 == 0 ? plain[i] : folded[i]);
  }
  return QtNameFilters(parts.join('|'));
}
