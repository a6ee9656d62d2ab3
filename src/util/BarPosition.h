// Where a progress bar keeps a position: the one rule the widget and the transfer display
// share.
#pragma once

namespace zorn {

// Within [minimum, maximum] whenever maximum is above minimum; the position as given
// otherwise (a range the size queries could not fill, such as a maximum of -3, keeps the
// byte count as it comes).
constexpr double KeptBarPosition(double position, double minimum, double maximum) {
  if (maximum <= minimum) return position;
  if (position > maximum) return maximum;
  if (position < minimum) return minimum;
  return position;
}

}  // namespace zorn
