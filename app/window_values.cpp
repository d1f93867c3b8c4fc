#include "window_values.h"

#include <cmath>

int LevelToBarPosition(float level) {
  if (std::isnan(level)) return 0;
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
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    filters.append(parts[i] + " (" + patterns.join(' ') + ")");
  }
  return filters;
}
