#include "Variables.h"

namespace corvan::app {

Variables& variables()
{
    static Variables valores;
    return valores;
}

} // namespace corvan::app
