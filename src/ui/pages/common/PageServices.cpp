#include "ui/pages/common/PageServices.h"

namespace whisker::ui {

PageServices::~PageServices() = default;

}  // namespace whisker::ui
