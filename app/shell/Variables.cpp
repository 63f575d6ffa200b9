#include "Variables.h"

namespace corvan::shell {

Variables& variables()
{
    static Variables valores;
    return valores;
}

} // namespace corvan::shell
