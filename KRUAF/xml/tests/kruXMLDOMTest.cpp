#include "xml/kruXMLDOM.h"
#include <gtest/gtest.h>
TEST(X, Y) {}
