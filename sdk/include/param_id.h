// Numbers of parameter blocks and of the parameters inside them.
#pragma once

typedef short BlockID;
typedef short ParamID;
