// An object that records its destruction, to see which items a container
// released and in which order.
#pragma once

#include <vector>

class TrackedObject {
public:
    TrackedObject(int id, std::vector<int>* destroyed) : id_(id), destroyed_(destroyed) {}
    virtual ~TrackedObject() { destroyed_->push_back(id_); }

private:
    int id_;
    std::vector<int>* destroyed_;
};
