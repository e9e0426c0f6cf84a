#include "schema.h"

namespace cartulo::mcp {

nlohmann::ordered_json annotations(std::string_view title, Effect effect) {
    nlohmann::ordered_json hints = {{"title", title}, {"readOnlyHint", effect == Effect::reads}};
    if (effect != Effect::reads) {
        hints["destructiveHint"] = effect == Effect::removes;
        // Changing, linking or deleting again leaves the vault as the first call left it;
        // creating again makes another record.
        if (effect != Effect::creates) hints["idempotentHint"] = true;
    }
    hints["openWorldHint"] = false;  // everything happens inside the one local database
    return hints;
}

}  // namespace cartulo::mcp
