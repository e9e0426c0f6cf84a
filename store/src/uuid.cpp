#include "cartulo/uuid.h"

#include <uuid/uuid.h>

namespace cartulo {

std::string new_uuid_v4() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];  // 36 characters and the terminator uuid_unparse writes
    uuid_unparse_lower(id, text);
    return std::string(text, 36);
}

}  // namespace cartulo
