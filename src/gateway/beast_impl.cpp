// Beast is compiled once, here (BOOST_BEAST_SEPARATE_COMPILATION is set for the gateway).
#include <boost/beast/src.hpp>
