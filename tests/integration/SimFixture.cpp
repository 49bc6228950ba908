/*
 * Defines ShareDirForSim through ShareDir from the test support helpers.
 */
#include "SimFixture.h"

#include "support/TestSupport.h"

namespace whisker::test {

std::string SimFixture::ShareDirForSim() {
    return ShareDir();
}

}  // namespace whisker::test
