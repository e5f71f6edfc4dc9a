#pragma once

// The office that the cases of one test program share, as the program's commands share the
// window's office: made at the first case that asks for it and ended after the last case has
// run, before the process exits.

#include "platform/workbook/CalcOffice.h"

#include <gtest/gtest.h>
#include <memory>

namespace velmorant::test {

class CasesOffice final : public ::testing::Environment {
public:
    CalcOffice& Office() {
        if (office_ == nullptr) {
            office_ = std::make_unique<CalcOffice>();
        }
        return *office_;
    }
    void TearDown() override { office_.reset(); }

private:
    std::unique_ptr<CalcOffice> office_;
};

inline CalcOffice& OfficeOfTheCases() {
    // The test framework owns the environment and tears it down after the last case.
    static CasesOffice* const cases =
        static_cast<CasesOffice*>(::testing::AddGlobalTestEnvironment(new CasesOffice));
    return cases->Office();
}

} // namespace velmorant::test
