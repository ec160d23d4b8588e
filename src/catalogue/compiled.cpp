#include "catalogue/catalogue.h"

namespace vantreo::catalogue {

const Catalogue& compiled() {
  static const Catalogue catalogue(compiled_table());
  return catalogue;
}

}  // namespace vantreo::catalogue
