// Boost.JSON compiled once for the whole program: the API server reads and writes every
// body through it.
#include <boost/json/src.hpp>
