/*
 * Holds the fixed table of the four divisions and looks one up by its id. The table is built on
 * the first call and shared afterwards. Rows must keep the order of DivisionId, whose value is the
 * index: FRS is 2, the third row.
 */
#include "catalogue/battlecatalogue.h"

const std::array<Division, 4> &divisions()
{
    static const std::array<Division, 4> all = {{
        {DivisionId::HN, QStringLiteral("HN"), QStringLiteral("Halcyne"), QStringLiteral("optBTypeHN"),
         QStringLiteral("\u00B5Halcyne Battle ")},
        {DivisionId::UM, QStringLiteral("UM"), QStringLiteral("Umbrel"), QStringLiteral("optBTypeUM"),
         QStringLiteral("\u00B5Umbrel Battle ")},
        {DivisionId::FRS, QStringLiteral("FRS"), QStringLiteral("Ferros"), QStringLiteral("optBTypeFRS"),
         QStringLiteral("\u00B5Ferros Battle ")},
        {DivisionId::SOLM, QStringLiteral("SOLM"), QStringLiteral("Solmarch"), QStringLiteral("optBTypeSOLM"),
         QStringLiteral("\u00B5Solmarch Battle ")},
    }};
    return all;
}

const Division &division(DivisionId id)
{
    return divisions()[std::size_t(id)];
}
