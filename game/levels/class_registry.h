#pragma once
// Factories registered by class name from static objects in the classes' own files (levels and
// their solvers). One registry per factory type; it exists on first use, so registering while
// static objects are built, before main(), is safe.

#include <map>
#include <string>
#include <vector>

template <class Factory>
class ClassRegistry {
  public:
    static ClassRegistry& instance() {
        static ClassRegistry registry;
        return registry;
    }
    /// A name registered twice keeps its first factory and is remembered in duplicates().
    void add(const char* name, Factory create) {
        if (!factories_.emplace(name, create).second) duplicates_.emplace_back(name);
    }
    /// The factory of `name`, or null.
    Factory find(const std::string& name) const {
        const auto it = factories_.find(name);
        return it == factories_.end() ? nullptr : it->second;
    }
    /// The registered names, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : factories_) out.push_back(entry.first);
        return out;
    }
    const std::vector<std::string>& duplicates() const { return duplicates_; }

  private:
    std::map<std::string, Factory> factories_;
    std::vector<std::string> duplicates_;
};
