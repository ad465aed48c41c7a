// A texture described in words: its parameter blocks with each parameter's
// names, type, default, range and whether it animates, its references and its
// sub-texture slots. Used by the demo; texts come from the class's module.
#pragma once

#include <string>

class ClassDesc;
class Texmap;

std::string DescribeTexture(Texmap* tex, ClassDesc* cd);
