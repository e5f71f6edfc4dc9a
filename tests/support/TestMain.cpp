// The main of every test program. Two things hold for every test run, whatever ctest or the
// shell set:
// - The umask is 022, as on a user's desktop: a file the code creates without a mode of its
//   own comes out 0644 and fails the mode checks (a strict umask would hide it).
// - A skipped case is never a silent pass. When every case that ran passed and some were
//   skipped, each skipped case is named on a line starting with the mark that ctest's
//   SKIP_REGULAR_EXPRESSION looks for (VelmorantTesting.cmake), so ctest shows the test as
//   skipped, also for programs that run as one ctest test. Under VELMORANT_NO_SKIP (set by
//   .ci/run in CI) a skipped case fails instead.

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

bool SkipsForbidden() {
    const char* value = std::getenv("VELMORANT_NO_SKIP");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// Sees each case's end before gtest's printer does (end events run from the last listener to
// the first), so a skip turned into a failure is reported as a failure.
class SkipRecorder : public ::testing::EmptyTestEventListener {
public:
    explicit SkipRecorder(std::vector<std::string>& skipped) : skipped_(skipped) {}

    void OnTestEnd(const ::testing::TestInfo& test) override {
        const ::testing::TestResult& result = *test.result();
        if (!result.Skipped()) {
            return;
        }
        std::string reason;
        for (int part = 0; part < result.total_part_count(); ++part) {
            const ::testing::TestPartResult& said = result.GetTestPartResult(part);
            if (said.skipped() && said.message() != nullptr) {
                reason = said.message();
            }
        }
        if (forbidden_) {
            ADD_FAILURE() << "skipped, but VELMORANT_NO_SKIP asks every test to run: " << reason;
            return;
        }
        skipped_.push_back(std::string(test.test_suite_name()) + "." + test.name() +
                           (reason.empty() ? "" : ": " + reason));
    }

private:
    std::vector<std::string>& skipped_;
    const bool forbidden_ = SkipsForbidden();
};

} // namespace

int main(int argc, char** argv) {
    ::umask(022);
    ::testing::InitGoogleMock(&argc, argv);
    std::vector<std::string> skipped;
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder(skipped));
    const int status = RUN_ALL_TESTS();
    if (skipped.empty()) {
        return status;
    }
    // A failure outweighs the skips: the mark would make ctest report the program as skipped.
    const std::string mark = status == 0 ? VELMORANT_SKIP_MARK " " : "Skipped: ";
    for (const std::string& test : skipped) {
        std::cout << mark << test << "\n";
    }
    return status;
}
