#pragma once

namespace qv {

// Root of every engine object that a Value can hold (documents, design objects,
// connectors). Values keep objects alive through std::shared_ptr<TObject>.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};

}  // namespace qv
