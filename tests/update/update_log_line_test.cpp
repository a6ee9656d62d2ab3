// The installation log's line for an archive's update, as whole lines: the entries and bytes
// fetched, the share of the archive, the time saved at the run's pace (or the update's own),
// what an earlier attempt brought, and why a whole download follows.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "update/FetchChanged.h"

namespace zorn::update {
namespace {

UpdateResult Used(int changed, int entries, int64_t fetched, int64_t archive, double seconds,
                  double transferSeconds, int64_t resumed = 0) {
  UpdateResult r;
  r.used = true;
  r.changedCount = changed;
  r.entries = entries;
  r.bytesFetched = fetched;
  r.bytesOfArchive = archive;
  r.seconds = seconds;
  r.transferSeconds = transferSeconds;
  r.bytesResumed = resumed;
  return r;
}

TEST(UpdateLogLine, TellsWhatCameAndWhatWasSaved) {
  UpdateResult fallback;
  fallback.bytesFetched = 812;
  fallback.fallbackReason = u"no map";
  const struct {
    const char* what;
    UpdateResult result;
    double rate;  // the run's whole downloads, bytes a second; 0: none
    const char16_t* line;
  } cases[] = {
      {"at the run's pace", Used(1, 43, 10240, 1048576, 0.5, 0.25), 102400,
       u"update of zorn_Erp10.Zip: 1 of 43 entries changed, 10240 of 1048576 bytes fetched "
       u"(0.98 %) in 0.50 s; 9.7 s saved against a whole download at 100.0 KiB/s"},
      {"at the update's own pace", Used(2, 10, 4096, 409600, 1.0, 0.5), 0,
       u"update of zorn_Erp10.Zip: 2 of 10 entries changed, 4096 of 409600 bytes fetched "
       u"(1.00 %) in 1.00 s; 49.0 s saved against a whole download at 8.0 KiB/s"},
      {"slower than a whole download would be", Used(5, 5, 1000, 1000, 3.0, 1.0), 1000,
       u"update of zorn_Erp10.Zip: 5 of 5 entries changed, 1000 of 1000 bytes fetched "
       u"(100.00 %) in 3.00 s; 0.0 s saved against a whole download at 1.0 KiB/s"},
      {"nothing changed, no time to measure", Used(0, 38, 0, 2048, 0.0, 0.0), 0,
       u"update of zorn_Erp10.Zip: 0 of 38 entries changed, 0 of 2048 bytes fetched "
       u"(0.00 %) in 0.00 s; 0.0 s saved against a whole download at 0.0 KiB/s"},
      {"continued", Used(3, 43, 20480, 1048576, 2.0, 1.0, 5000), 102400,
       u"update of zorn_Erp10.Zip: 3 of 43 entries changed, 20480 of 1048576 bytes fetched "
       u"(1.95 %) in 2.00 s; 8.2 s saved against a whole download at 100.0 KiB/s, 5000 bytes "
       u"from an earlier attempt"},
      {"not possible", fallback, 102400,
       u"update of zorn_Erp10.Zip not possible (812 bytes fetched for it): no map; the whole "
       u"archive is downloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf16ToUtf8(UpdateLogLine(u"zorn_Erp10.Zip", c.result, c.rate)), Utf16ToUtf8(c.line));
  }
}

}  // namespace
}  // namespace zorn::update
