<?xml version="1.0"?>
<gml:MultiGeometry xmlns:gml="http://www.opengis.net/gml"><gml:pointMember><gml:Point srsName="http://www.opengis.net/def/crs/EPSG/0/4258"><gml:pos>52.5 13.4</gml:pos></gml:Point></gml:pointMember><gml:pointMember><gml:Point srsName="urn:ogc:def:crs:EPSG::25833"><gml:pos>400000 5800000</gml:pos></gml:Point></gml:pointMember></gml:MultiGeometry>
